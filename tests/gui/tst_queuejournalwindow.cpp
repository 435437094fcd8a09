#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "logs/ErrorLogIndex.h"
#include "platform/ListBox.h"
#include "platform/SortedListModel.h"
#include "queue/QueueJournal.h"
#include "support/Controls.h"
#include "support/Packages.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The main window with its queue journal: the offer at start after a run that did not end normally, the journal
// following the queue through a print run, and a clean exit.
class TestQueueJournalWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_program;
    QString m_books;

    QString journalPath() const { return m_program + TQueueJournal::FileName(); }
    QStringList waiting() const { return sorted(TQueueJournal::Read(journalPath()).packages); }

    // Every file of `folder` with its size and contents, to tell that nothing was written there.
    static QStringList folderState(const QString &folder)
    {
        QStringList state;
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo &file : files) {
            state << file.fileName() + u' '
                    + QString::fromLatin1(
                        QCryptographicHash::hash(ReadBytes(file.filePath()), QCryptographicHash::Sha1).toHex());
        }
        return state;
    }

    // The journal a program killed with these packages queued leaves behind.
    void leaveJournal(const QStringList &packages)
    {
        TSortedListModel model;
        TQueueJournal journal;
        QVERIFY(journal.Claim(journalPath()));
        journal.Attach(&model);
        model.AddBatch(packages, true);
    }

private slots:
    void init()
    {
        m_program = m_dir.filePath(u"program/"_s);
        m_books = m_dir.filePath(u"books/"_s);
        QDir(m_program).removeRecursively();
        QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_books));
        IncludeSubfolders = true;
    }

    void leftJournal_yes_queuesThePackagesThatStillExist()
    {
        MakeTree(m_books, { u"b.opf"_s, u"a.opf"_s });
        leaveJournal({ m_books + u"b.opf"_s, m_books + u"gone.opf"_s, m_books + u"a.opf"_s });
        TTestDialogs dialogs;
        dialogs.questionReplies << true;

        TForm1 form(nullptr, m_program);

        QCOMPARE(dialogs.questionsAsked.size(), 1);
        QCOMPARE(dialogs.questionsAsked.at(0).first,
            u"Zembrix did not close normally. Queue the 3 packages that were waiting again?"_s);
        QVERIFY(dialogs.questionsAsked.at(0).second);
        auto *list = FindControl<TListBox>(form, "lbPackages");
        QCOMPARE(list->Items()->Items(), (QStringList { m_books + u"a.opf"_s, m_books + u"b.opf"_s }));
        QVERIFY(FindControl<THotLabel>(form, "hbPublish")->isEnabled());
        form.QueueJournal()->Flush();
        QCOMPARE(waiting(), list->Items()->Items()); // the journal starts over with what is queued
    }

    void leftJournal_no_deletesIt()
    {
        MakeTree(m_books, { u"a.opf"_s });
        leaveJournal({ m_books + u"a.opf"_s });
        TTestDialogs dialogs;
        dialogs.questionReplies << false;
        {
            TForm1 form(nullptr, m_program);
            QCOMPARE(dialogs.questionsAsked.size(), 1);
            QCOMPARE(FindControl<TListBox>(form, "lbPackages")->Count(), 0);
            form.QueueJournal()->Flush();
            QVERIFY(!QFile::exists(journalPath()));
        }
        TForm1 again(nullptr, m_program);
        QCOMPARE(dialogs.questionsAsked.size(), 1); // nothing to offer the next time
    }

    // The print run's removals reach the journal as they happen, without the run knowing of it; the emptied queue
    // leaves no journal, and a clean exit deletes one that is there.
    void printRun_andCleanExit()
    {
        const QString compiler = m_dir.filePath(u"compiler/"_s);
        QVERIFY(QDir().mkpath(compiler));
        QVERIFY2(!InstallStandin(compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        QStringList books;
        for (const QString &name : { u"one.opf"_s, u"two.opf"_s, u"three.opf"_s, u"four.opf"_s }) {
            QVERIFY(WriteBrokenPackage(m_books + name, TPackageFault::NoSpine));
            books << m_books + name;
        }
        TTestDialogs dialogs;
        TForm1 form(nullptr, m_program);
        CompilerFolder = compiler;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *list = FindControl<TListBox>(form, "lbPackages");
        list->Items()->AddBatch(books, true);
        form.UpdatePackageCommands();
        form.QueueJournal()->Flush();
        QCOMPARE(waiting(), sorted(books));

        QList<QStringList> seen;
        connect(FindControl<QProgressBar>(form, "ProgressBar1"), &QProgressBar::valueChanged, &form, [&](int value) {
            if (value > 0) {
                form.QueueJournal()->Flush();
                seen << waiting() << sorted(list->Items()->Items());
            }
        });
        QTest::mouseClick(FindControl<THotLabel>(form, "hbPublish"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(list->Count(), 0, 60000);
        QTRY_VERIFY(!form.PrintRunning());
        QVERIFY(!seen.isEmpty());
        for (qsizetype i = 0; i < seen.size(); i += 2)
            QCOMPARE(seen.at(i), seen.at(i + 1));
        form.QueueJournal()->Flush();
        QVERIFY(!QFile::exists(journalPath()));

        list->Items()->Add(books.first());
        form.QueueJournal()->Flush();
        QVERIFY(QFile::exists(journalPath()));
        form.close();
        QVERIFY(!QFile::exists(journalPath()));
        QVERIFY(dialogs.questionsAsked.isEmpty());
    }

    // One program at a time uses a program folder. A second one started on a folder that another holds (a window, or
    // a batch run, which takes the same lock) says so and writes nothing there: no settings, even when the file is
    // missing, no journal, and nothing at its close.
    void secondCopy_isRefused_andWritesNothingThere()
    {
        MakeTree(m_books, { u"a.opf"_s });
        QVERIFY(WriteBytes(m_program + u"Old.err"_s, "ERROR: old\r\n"));
        TTestDialogs dialogs;
        TForm1 first(nullptr, m_program);
        FindControl<TListBox>(first, "lbPackages")->Items()->Add(m_books + u"a.opf"_s);
        first.QueueJournal()->Flush();
        QVERIFY(QFile::remove(m_program + u"Zembrix.ini"_s));
        const QStringList before = folderState(m_program);
        {
            TForm1 second(nullptr, m_program);
            QCOMPARE(dialogs.informations,
                QStringList { u"Another Zembrix is using the folder:\r\n\r\n%1\r\n\r\nOnly one Zembrix at a time can "
                              "keep its error logs there. This one ends now; start it again once the other one has "
                              "ended."_s.arg(QDir::toNativeSeparators(m_program)) });
            QVERIFY(dialogs.questionsAsked.isEmpty());
            QVERIFY(second.ProgramFolderInUse());
            QCOMPARE(FindControl<TListBox>(second, "lbLogs")->Count(), 0);
            second.close();
        }
        QCOMPARE(folderState(m_program), before);
        first.QueueJournal()->Flush();
        QCOMPARE(waiting(), QStringList { m_books + u"a.opf"_s });
        QVERIFY(!first.ProgramFolderInUse());
    }

    // A folder where no lock can be made at all (one the user may not write to) is no folder in use: the program
    // starts as before, only without a journal.
    void folderWithoutALock_isNotTakenForOneInUse()
    {
        // A folder of its own: the folders above it must stay open to the user the check may run as.
        QTemporaryDir folder;
        const QString program = folder.path() + u"/"_s;
        QVERIFY(WriteBytes(program + u"Zembrix.ini"_s, "Path=\r\n"));
        TTestDialogs dialogs;
        {
            const TReadOnlyFolder readOnly(folder.path());
            VERIFY_READ_ONLY_FOLDER(readOnly);
            TForm1 form(nullptr, program);
            QVERIFY(!form.ProgramFolderInUse());
            QVERIFY(form.QueueJournal()->Path().isEmpty());
            form.close(); // the settings cannot be written: reported, and the program goes on
        }
        QCOMPARE(dialogs.informations, QStringList());
    }

    // A journal whose records are partly damaged: the question says how many saved packages could not be read, and
    // the damaged journal is kept aside as it was, not deleted. A journal that cannot be read at all (random bytes)
    // is told of and kept aside the same way.
    void damagedJournal_isToldOf_andKeptAside_data()
    {
        QTest::addColumn<int>("damaged"); // records spoilt, -1 for a file of random bytes
        QTest::newRow("3 of 40 records") << 3;
        QTest::newRow("1 of 40 records") << 1;
        QTest::newRow("random bytes") << -1;
    }
    void damagedJournal_isToldOf_andKeptAside()
    {
        QFETCH(int, damaged);
        QStringList books;
        for (int i = 0; i < 40; ++i)
            books << m_books + u"book %1.opf"_s.arg(i, 2, 10, QLatin1Char('0'));
        MakeTree(m_books, books.replaceInStrings(m_books, QString()));
        books.replaceInStrings(QRegularExpression(u"^"_s), m_books);
        leaveJournal(books);
        QByteArray bytes = ReadBytes(journalPath());
        if (damaged < 0) {
            bytes = QByteArray(4096, '\0');
            for (char &c : bytes)
                c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        } else {
            // A character of each of the first records, checksums and all, turned into another.
            qsizetype at = bytes.indexOf('\n') + 1;
            for (int i = 0; i < damaged; ++i) {
                bytes[at + 20] = '#';
                at = bytes.indexOf('\n', at) + 1;
            }
        }
        QVERIFY(WriteBytes(journalPath(), bytes));
        TTestDialogs dialogs;
        dialogs.questionReplies << true;

        TForm1 form(nullptr, m_program);

        const QString aside = journalPath() + u".damaged"_s;
        const QString kept = u"The damaged journal was kept as %1."_s.arg(QDir::toNativeSeparators(aside));
        if (damaged < 0) {
            QVERIFY(dialogs.questionsAsked.isEmpty());
            QCOMPARE(dialogs.informations,
                QStringList { u"Zembrix did not close normally, and the packages that were waiting cannot be queued "
                              "again.\r\n\r\nThe saved queue could not be read. "_s
                    + kept });
        } else {
            QCOMPARE(dialogs.questionsAsked.size(), 1);
            const QString unread = damaged == 1 ? u"1 saved package could not be read."_s
                                                : u"%1 saved packages could not be read."_s.arg(damaged);
            QCOMPARE(dialogs.questionsAsked.at(0).first,
                u"Zembrix did not close normally. Queue the %1 packages that were waiting again?\r\n\r\n%2 %3"_s.arg(
                    QString::number(40 - damaged), unread, kept));
            QCOMPARE(FindControl<TListBox>(form, "lbPackages")->Count(), 40 - damaged);
        }
        QCOMPARE(ReadBytes(aside), bytes);
        // A second damaged journal does not replace the first one kept.
        form.close();
        QVERIFY(WriteBytes(journalPath(), "not a journal"));
        TForm1 again(nullptr, m_program);
        QCOMPARE(ReadBytes(aside), bytes);
        QCOMPARE(ReadBytes(journalPath() + u".damaged-2"_s), QByteArray("not a journal"));
    }

    // File > Exit during a compile: the question says what becomes of the queue, and it happens: what is left queued
    // is offered at the next start, as left by an exit and not as after a crash.
    void exitDuringACompile_keepsTheQueueForTheNextStart_data()
    {
        QTest::addColumn<bool>("stopNow");
        QTest::newRow("Yes: stopped at once") << true;
        QTest::newRow("No: the package in hand finishes") << false;
    }
    void exitDuringACompile_keepsTheQueueForTheNextStart()
    {
        QFETCH(bool, stopNow);
        const QString compiler = m_dir.filePath(u"compiler/"_s);
        QVERIFY(QDir().mkpath(compiler));
        QVERIFY2(!InstallStandin(compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        QStringList books;
        for (const QString &name : { u"one.opf"_s, u"two.opf"_s, u"three.opf"_s }) {
            QVERIFY(WriteValidPackage(m_books + name));
            books << m_books + name;
        }
        TTestDialogs dialogs;
        const TScopedEnv slow("QUARVEL_SLEEP_MS", "1500"_ba);
        {
            TForm1 form(nullptr, m_program);
            CompilerFolder = compiler;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            FindControl<TListBox>(form, "lbPackages")->Items()->AddBatch(books, true);
            form.UpdatePackageCommands();
            QTest::mouseClick(FindControl<THotLabel>(form, "hbPublish"), Qt::LeftButton);
            QTRY_VERIFY(!form.PrintRun()->PackagesInHand().isEmpty());
            dialogs.questionReplies << stopNow;
            FindControl<QAction>(form, "Exit1")->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
        }
        QCOMPARE(dialogs.questionsAsked.size(), 1);
        QCOMPARE(dialogs.questionsAsked.at(0).first,
            u"quarVEL is still compiling one. Stop it now? What is left in the queue is offered again when Zembrix "
            "next starts."_s);
        const QStringList left = stopNow ? sorted(books) : sorted(books.mid(1));
        QCOMPARE(waiting(), left);

        dialogs.questionReplies << true;
        TForm1 next(nullptr, m_program);
        QCOMPARE(dialogs.questionsAsked.size(), 2);
        QCOMPARE(dialogs.questionsAsked.at(1).first,
            u"Zembrix was closed during a print run. Queue the %1 packages that were still waiting again?"_s.arg(
                left.size()));
        QCOMPARE(sorted(FindControl<TListBox>(next, "lbPackages")->Items()->Items()), left);
    }

    // Packages of one name in a library's books are named in the stop question as their error logs name them.
    void stopQuestion_namesPackagesAsTheirErrorLogsDo()
    {
        const QString compiler = m_dir.filePath(u"compiler/"_s);
        QVERIFY(QDir().mkpath(compiler));
        QVERIFY2(!InstallStandin(compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        const QString bookOne = m_books + u"Book 001/OEBPS/content.opf"_s;
        const QString bookTwo = m_books + u"Book 002/OEBPS/content.opf"_s;
        QVERIFY(WriteValidPackage(bookOne) && WriteValidPackage(bookTwo));
        // Book 001 failed before and holds the entry "content".
        QVERIFY(WriteBytes(m_program + u"content.err"_s, "ERROR: no spine\r\n"));
        QVERIFY(WriteBytes(ErrorLogIndexPath(m_program), "content\t" + bookOne.toUtf8() + "\r\n"));
        TTestDialogs dialogs;
        const TScopedEnv hang("QUARVEL_HANG", "1"_ba);
        TForm1 form(nullptr, m_program);
        CompilerFolder = compiler;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        FindControl<TListBox>(form, "lbPackages")->Items()->Add(bookTwo);
        form.UpdatePackageCommands();
        QTest::mouseClick(FindControl<THotLabel>(form, "hbPublish"), Qt::LeftButton);
        QTRY_VERIFY(!form.PrintRun()->PackagesInHand().isEmpty());
        auto *cancel = FindControl<THotLabel>(form, "hbCancelPrintRun");
        QTest::mouseClick(cancel, Qt::LeftButton);
        dialogs.questionReplies << true;
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form.PrintRunning(), 10000);
        QCOMPARE(dialogs.questionsAsked.size(), 1);
        QCOMPARE(dialogs.questionsAsked.at(0).first,
            u"quarVEL is still compiling content (Book 002). Stop it now? The package stays in the queue."_s);
    }
};

QTEST_MAIN(TestQueueJournalWindow)
#include "tst_queuejournalwindow.moc"
