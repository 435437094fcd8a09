// Inputs a hostile or careless user hands the window: things named like packages that are no files (a folder, a
// pipe), names that are no text in the system's encoding, paths near the system's limit, quotes in names, links
// that lead round in circles. Each through the way a user hands it over: the open-file dialog (through the dialog
// seam), a drop, Add folder, and the print run that follows.
#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/ListBox.h"
#include "platform/SortedListModel.h"
#include "support/Controls.h"
#include "support/Packages.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

class TestHostileInputs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program;
    QString m_books;
    QString m_compiler;

    std::unique_ptr<TForm1> openForm()
    {
        auto form = std::make_unique<TForm1>(nullptr, m_program);
        CompilerFolder = m_compiler;
        return form;
    }
    static QStringList queued(const TForm1 &form)
    {
        return FindControl<TListBox>(form, "lbPackages")->Items()->Items();
    }
    static void publish(TForm1 &form)
    {
        form.UpdatePackageCommands();
        QTest::mouseClick(FindControl<THotLabel>(form, "hbPublish"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form.PrintRunning(), 20000);
    }

#ifdef Q_OS_UNIX
    static void makePipe(const QString &path)
    {
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    // A file or folder whose name holds the byte 0xE9 (Latin-1 "é"), which is no UTF-8.
    static void makeLatin1Name(const QString &folder, const QByteArray &name, bool asFolder)
    {
        const QByteArray path = QFile::encodeName(folder) + name;
        if (asFolder) {
            QVERIFY(::mkdir(path.constData(), 0700) == 0);
            return;
        }
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
#endif

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_program = m_dir->filePath(u"program/"_s);
        m_books = m_dir->filePath(u"books/"_s);
        m_compiler = m_dir->filePath(u"compiler/"_s);
        QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_books) && QDir().mkpath(m_compiler));
        QVERIFY2(!InstallStandin(m_compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        CompilerTimeLimit = 0;
        IncludeSubfolders = true;
    }

    void cleanup()
    {
#ifdef Q_OS_UNIX
        // Qt removes neither a path longer than the system takes in one piece nor a name that is no text.
        QCOMPARE(QProcess::execute(u"rm"_s, { u"-rf"_s, m_dir->path() }), 0);
#endif
        m_dir.reset();
    }

    // A folder or a pipe named like a package, chosen in the open-file dialog: not queued, and the user is told;
    // the package chosen with them is queued as always.
    void addPackages_queuesNoFolderOrPipe()
    {
#ifndef Q_OS_UNIX
        QSKIP("named pipes in the file system are a Unix thing");
#else
        makePipe(m_books + u"x.opf"_s);
        QVERIFY(QDir().mkpath(m_books + u"y.opf"_s));
        QVERIFY(WriteValidPackage(m_books + u"z.opf"_s));
        TTestDialogs dialogs;
        const auto form = openForm();
        dialogs.openFilesReplies << QStringList { m_books + u"x.opf"_s, m_books + u"y.opf"_s, m_books + u"z.opf"_s };
        QTest::mouseClick(FindControl<THotLabel>(*form, "hbAddPackages"), Qt::LeftButton);
        QCOMPARE(queued(*form), QStringList { m_books + u"z.opf"_s });
        QCOMPARE(dialogs.informations,
            QStringList { u"These are not package files but folders, pipes, sockets or devices, and were not "
                          "queued:\r\n\r\n%1\r\n%2"_s.arg(m_books + u"x.opf"_s, m_books + u"y.opf"_s) });
        QCOMPARE(PackageFolder, m_books);
#endif
    }

    // A pipe that reached the queue all the same (a journal, Queue again, a file replaced since) is never handed to
    // the compiler, which would wait on it for ever: it fails at once, saying why.
    void pipeInTheQueue_failsAtOnceSayingWhy()
    {
#ifndef Q_OS_UNIX
        QSKIP("named pipes in the file system are a Unix thing");
#else
        makePipe(m_books + u"x.opf"_s);
        TTestDialogs dialogs;
        const auto form = openForm();
        FindControl<TListBox>(*form, "lbPackages")->Items()->Add(m_books + u"x.opf"_s);
        publish(*form);
        QVERIFY(queued(*form).isEmpty());
        QCOMPARE(FindControl<TListBox>(*form, "lbLogs")->Items()->Items(), QStringList { u"x"_s });
        const QByteArray log = ReadBytes(m_program + u"x.err"_s);
        QVERIFY2(
            log.contains("ERROR: quarVEL could not be started: The package is not a file but a pipe, a socket or a "
                         "device, which quarVEL would wait on for ever. Queue the package file itself.\r\n"),
            log.constData());
#endif
    }

    // A drop of everything at once: the pipe is left out, the folder named like a package is imported as a folder,
    // links leading round in circles end the walk instead of running it for ever, a path of 4,000 characters and
    // names with quotes are taken as they are, and a name that is no text is told of.
    void drop_ofHostileItems()
    {
#ifndef Q_OS_UNIX
        QSKIP("pipes, links and byte names are made here with Unix calls");
#else
        makePipe(m_books + u"x.opf"_s);
        QVERIFY(WriteValidPackage(m_books + u"y.opf/inner.opf"_s));
        const QString quoted = m_books + u"say \"hi\" it's.opf"_s;
        QVERIFY(WriteValidPackage(quoted));
        QVERIFY(WriteValidPackage(m_books + u"loop/book.opf"_s));
        QVERIFY(QFile::link(m_books + u"loop"_s, m_books + u"loop/again"_s));
        QVERIFY(QFile::link(m_books + u"loop"_s, m_books + u"loop/more"_s));
        QVERIFY(QFile::link(m_books + u"self.opf"_s, m_books + u"self.opf"_s));
        QString deep = m_books + u"deep/"_s;
        while (deep.size() < 3990 - 9)
            deep += QString(std::min<qsizetype>(200, 3990 - 9 - deep.size() - 1), u'd') + u'/';
        QVERIFY(QDir().mkpath(deep));
        const QString longPath = deep + u"long.opf"_s;
        QVERIFY(WriteValidPackage(longPath));
        QVERIFY(longPath.size() >= 3980);
        makeLatin1Name(m_books, "caf\xe9.opf", false);

        QList<QUrl> urls;
        for (const QString &name : { u"x.opf"_s, u"y.opf"_s, u"loop"_s, u"self.opf"_s })
            urls << QUrl::fromLocalFile(m_books + name);
        urls << QUrl::fromLocalFile(quoted) << QUrl::fromLocalFile(longPath);
        // As a file manager names it: the name's bytes percent-encoded.
        urls << QUrl(QString::fromLatin1(QUrl::fromLocalFile(m_books).toEncoded()) + u"caf%E9.opf"_s);
        TTestDialogs dialogs;
        const auto form = openForm();
        form->PackagesDropped(urls);

        QStringList expected { m_books + u"y.opf/inner.opf"_s, m_books + u"loop/book.opf"_s, quoted, longPath };
        QStringList listed = queued(*form);
        expected.sort(Qt::CaseInsensitive);
        listed.sort(Qt::CaseInsensitive);
        QCOMPARE(listed, expected);
        QCOMPARE(dialogs.informations,
            QStringList { u"1 package file or folder was left out: its name is not text in this system's encoding, so "
                          "Zembrix cannot hand them to quarVEL. Rename them, then add them again."_s });

        // They compile as they are: the long path and the quotes reach the compiler unchanged.
        publish(*form);
        QVERIFY(queued(*form).isEmpty());
        QCOMPARE(FindControl<TListBox>(*form, "lbLogs")->Count(), 0);
        QVERIFY(dialogs.errorReports.isEmpty());
#endif
    }

    // Add folder: package files and folders whose names are no text are counted and told of; the rest is imported.
    void addFolder_tellsOfNamesThatAreNoText()
    {
#ifndef Q_OS_UNIX
        QSKIP("byte names are made here with Unix calls");
#else
        QVERIFY(WriteValidPackage(m_books + u"plain.opf"_s));
        makeLatin1Name(m_books, "caf\xe9.opf", false);
        makeLatin1Name(m_books, "Caf\xe9s", true);
        makeLatin1Name(m_books, "notes\xe9.txt", false); // no package: not counted
        TTestDialogs dialogs;
        const auto form = openForm();
        dialogs.browseReplies << m_books;
        QTest::mouseClick(FindControl<THotLabel>(*form, "hbAddFolder"), Qt::LeftButton);
        QCOMPARE(queued(*form), QStringList { m_books + u"plain.opf"_s });
        QCOMPARE(dialogs.informations,
            QStringList { u"2 package files or folders were left out: their names are not text in this system's "
                          "encoding, so Zembrix cannot hand them to quarVEL. Rename them, then add them again."_s });
#endif
    }
};

QTEST_MAIN(TestHostileInputs)
#include "tst_hostileinputs.moc"
