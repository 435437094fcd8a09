#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/ListBox.h"
#include "support/CliProcess.h"
#include "support/Controls.h"
#include "support/Packages.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// A night's batch run and the next morning in the window: the real zembrix-cli compiles a library into the program
// folder; the window started on that folder lists the failures under the same entries, queues them again, and a
// book fixed since loses its error log when the window compiles it.
class TestCliFailures : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        PackageFolder.clear();
        CompilerFolder.clear();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_program = m_dir->filePath(u"program"_s) + u"/"_s;
        m_compiler = m_dir->filePath(u"compiler"_s) + u"/"_s;
        QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_compiler));
        QVERIFY2(!InstallStandin(m_compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI is not set");
        m_dialogs = std::make_unique<TTestDialogs>();
    }

    void cleanup()
    {
        m_form.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    void batchRunFailures_areListedAndQueuedAgainByTheWindow()
    {
        const QString one = book(u"Book One"_s, TPackageFault::NoSpine);
        const QString two = book(u"Book Two"_s, TPackageFault::WrongRoot);
        const QString three = book(u"Book Three"_s);
        const QString four = book(u"Book Four"_s, TPackageFault::MalformedXml);
        const TCliRun run = RunCli(CliPath(),
            { u"publish"_s, u"--compiler"_s, m_compiler, u"--logs"_s, m_program, m_dir->filePath(u"Library"_s) },
            m_dir->path(), CliEnvironment(m_dir->filePath(u"cache"_s)));
        QCOMPARE(run.exitCode, 1);

        // The window lists them as if it had run them itself: one entry per book, the first under the plain name.
        m_form = std::make_unique<TForm1>(nullptr, m_program);
        CompilerFolder = m_compiler;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(
            logs()->Items()->Items(), (QStringList { u"content"_s, u"content (Book One)"_s, u"content (Book Two)"_s }));
        QVERIFY(m_dialogs->questionsAsked.isEmpty()); // the batch run left no queue behind

        for (int row = 0; row < logs()->Count(); ++row)
            logs()->SetSelected(row, true);
        FindControl<QAction>(*m_form, "QueueAgain1")->trigger();
        // As the batch command found and recorded them: in the system's own spelling, as the window's folder search
        // queues packages too.
        QCOMPARE(packages()->Items()->Items(),
            (QStringList {
                QDir::toNativeSeparators(four), QDir::toNativeSeparators(one), QDir::toNativeSeparators(two) }));
        QVERIFY(m_dialogs->informations.isEmpty());

        // Book Two is fixed; the window's run takes its error log away and keeps the others'.
        QVERIFY(WriteValidPackage(two));
        QTest::mouseClick(FindControl<THotLabel>(*m_form, "hbPublish"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->PrintRunning(), 60000);
        QCOMPARE(logs()->Items()->Items(), (QStringList { u"content"_s, u"content (Book One)"_s }));
        QVERIFY(!QFile::exists(m_program + u"content (Book Two).err"_s));
        Q_UNUSED(three)
    }

    // One program at a time keeps its error logs in a folder: a batch run on the window's program folder is
    // refused, and so is a window started on a folder a batch run works in.
    void batchRunAndWindow_neverShareAFolder()
    {
        book(u"Book One"_s);
        const QStringList publish { u"publish"_s, u"--compiler"_s, m_compiler, u"--logs"_s, m_program, u"--report"_s,
            m_dir->filePath(u"run.json"_s), m_dir->filePath(u"Library"_s) };
        {
            TForm1 window(nullptr, m_program);
            const TCliRun refused
                = RunCli(CliPath(), publish, m_dir->path(), CliEnvironment(m_dir->filePath(u"cache"_s)));
            QCOMPARE(refused.exitCode, 3);
            QVERIFY2(QString::fromLocal8Bit(refused.err).contains(u"is in use by another run of Zembrix"_s),
                refused.err.constData());
            QVERIFY(!QFile::exists(m_dir->filePath(u"run.json"_s)));
        }

        // A batch run whose compiler hangs holds the folder while it goes on.
        QProcessEnvironment environment = CliEnvironment(m_dir->filePath(u"cache"_s));
        environment.insert(u"QUARVEL_HANG"_s, u"1"_s);
        QProcess batch;
        batch.setProcessEnvironment(environment);
        batch.setWorkingDirectory(m_dir->path());
        batch.start(CliPath(), publish);
        QVERIFY(batch.waitForStarted());
        // The report is first written once the run holds the folder.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir->filePath(u"run.json"_s)), 30000);
        {
            TForm1 window(nullptr, m_program);
            QVERIFY(window.ProgramFolderInUse());
            QCOMPARE(m_dialogs->informations.size(), 1);
            QVERIFY(m_dialogs->informations.first().startsWith(u"Another Zembrix is using the folder:"_s));
        }
#ifdef Q_OS_WIN
        // No signal reaches a console program from here (Ctrl+C goes only to programs on the same console): it is
        // ended, and the job that holds its compiler ends that with it.
        batch.kill();
        QVERIFY(batch.waitForFinished(30000));
#else
        // Two interrupts: the hung compiler is stopped and the batch command ends.
        batch.terminate();
        QTest::qWait(200);
        batch.terminate();
        QVERIFY(batch.waitForFinished(30000));
        QCOMPARE(batch.exitCode(), 130);
#endif
    }

private:
    TListBox *packages()
    {
        return FindControl<TListBox>(*m_form, "lbPackages");
    }
    TListBox *logs()
    {
        return FindControl<TListBox>(*m_form, "lbLogs");
    }

    QString book(const QString &folder, std::optional<TPackageFault> fault = std::nullopt)
    {
        const QString path = m_dir->filePath(u"Library/"_s + folder + u"/OEBPS/content.opf"_s);
        if (!(fault ? WriteBrokenPackage(path, *fault) : WriteValidPackage(path)))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTestDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;
    QString m_program;
    QString m_compiler;
};

QTEST_MAIN(TestCliFailures)
#include "tst_clifailures.moc"
