// The compilers end with the program, however it ends: the real program, on a program folder of its own, under a
// virtual X server with a window manager, queues the packages its journal offers, starts a print run with two
// compilers from its menu, each compiler starting a child of its own, and is killed (SIGKILL). Within 2 s nothing
// of the run may be left: not the compilers, not their children. Once with the stand-in for this system, once with
// the stand-in built as a Windows program run through Wine (whose server, not the compiler's, may stay). Needs
// Xvfb, openbox and xdotool; skipped without them.
#include "platform/SortedListModel.h"
#include "queue/QueueJournal.h"
#include "support/Packages.h"
#include "support/Processes.h"
#include "support/Standin.h"
#include "support/VirtualDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace Qt::StringLiterals;

class TestKilledRun : public QObject
{
    Q_OBJECT

    TVirtualDesktop m_desktop;

private slots:
    void initTestCase()
    {
        const QStringList missing = TVirtualDesktop::MissingTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing.join(u", "_s) + u" not installed"_s));
        QVERIFY(m_desktop.Start());
    }

    void killedProgram_leavesNoCompilerRunning_data()
    {
        QTest::addColumn<bool>("throughWine");
        QTest::newRow("native") << false;
        QTest::newRow("Wine") << true;
    }

    void killedProgram_leavesNoCompilerRunning()
    {
        QFETCH(bool, throughWine);
        const QString program = QCoreApplication::applicationDirPath() + u"/zembrix"_s;
        QVERIFY2(QFileInfo(program).isExecutable(), "the zembrix executable is not built beside the tests");
        const QString windowsStandin = qEnvironmentVariable("ZEMBRIX_STANDIN_WIN64");
        if (throughWine && (QStandardPaths::findExecutable(u"wine"_s).isEmpty() || windowsStandin.isEmpty()))
            QSKIP("needs Wine and the stand-in built with MinGW-w64 (scripts/deps/test-wine.list)");

        // Every process of the run names this folder on its command line: the compilers, in the compiler folder
        // and its mirror (in the cache below it), and the children they start, which run the same program.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString mark = QFileInfo(dir.path()).fileName();
        const QString programFolder = dir.filePath(u"program/"_s);
        const QString compilerFolder = dir.filePath(u"compiler/"_s);
        const QString books = dir.filePath(u"books/"_s);
        QVERIFY(QDir().mkpath(programFolder) && QDir().mkpath(compilerFolder) && QDir().mkpath(books));
        QVERIFY(QFile::copy(program, programFolder + u"zembrix"_s));
        if (throughWine)
            QVERIFY(QFile::copy(windowsStandin, compilerFolder + u"quarVel.exe"_s));
        else
            QVERIFY(!InstallStandin(compilerFolder).isEmpty());
        {
            QFile settings(programFolder + u"Zembrix.ini"_s);
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(u"IncludeSubfolders=True\r\nPath=%1\r\nquarVelPath=%2\r\nSimultaneousCompilers=2\r\n"_s
                               .arg(books, compilerFolder)
                               .toLocal8Bit());
        }
        QStringList packages;
        for (int i = 0; i < 4; ++i) {
            packages << books + u"book %1.opf"_s.arg(i);
            QVERIFY(WriteValidPackage(packages.last()));
        }
        // The journal a program killed with them queued would have left: the next start offers them again.
        {
            TSortedListModel model;
            TQueueJournal journal;
            QVERIFY(journal.Claim(programFolder + TQueueJournal::FileName()));
            journal.Attach(&model);
            model.AddBatch(packages, true);
        }

        QProcess zembrix;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_desktop.Display());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, dir.filePath(u"cache"_s));
        environment.insert(u"QUARVEL_HANG"_s, u"child"_s);
        const QString prefix = qEnvironmentVariable("ZEMBRIX_TEST_WINEPREFIX");
        if (throughWine && !prefix.isEmpty())
            environment.insert(u"WINEPREFIX"_s, prefix);
        zembrix.setProcessEnvironment(environment);
        zembrix.setWorkingDirectory(programFolder);
        zembrix.start(programFolder + u"zembrix"_s, {});
        QVERIFY(zembrix.waitForStarted());
        const auto cleanUp = qScopeGuard([&] {
            zembrix.kill();
            zembrix.waitForFinished();
            // A failed check leaves nothing behind either.
            for (const qint64 pid : ProcessesNaming(mark))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        });

        // "Queue the packages that were waiting again?" Yes (the default); then Packages > Publish Ebooks.
        const QString question = m_desktop.Window(u"Zembrix 2.0"_s);
        QVERIFY2(!question.isEmpty(), "the question was not asked");
        QVERIFY(m_desktop.Xdotool({ u"windowactivate"_s, u"--sync"_s, question, u"key"_s, u"Return"_s }));
        const QString main = m_desktop.Window(u"Zembrix"_s);
        QVERIFY(!main.isEmpty());
        QVERIFY(m_desktop.Xdotool({ u"windowactivate"_s, u"--sync"_s, main }));
        QThread::msleep(300);
        QVERIFY(m_desktop.Xdotool(
            { u"key"_s, u"--delay"_s, u"100"_s, u"alt+p"_s, u"Down"_s, u"Down"_s, u"Down"_s, u"Return"_s }));

        // Both compilers run, each with its child (through Wine: the Windows child, started by the compiler). The
        // program names the folder too.
        const auto ofTheRun = [&] {
            QList<qint64> pids = ProcessesNaming(mark);
            pids.removeAll(zembrix.processId());
            return pids;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ofTheRun().size() >= 4, throughWine ? 180000 : 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile(compilerFolder + u"hang-child.pid"_s).size() > 1, 60000);
        const QList<qint64> running = ofTheRun();
        qInfo("%lld processes of the run before the kill", static_cast<long long>(running.size()));

        QElapsedTimer sinceKill;
        zembrix.kill();
        sinceKill.start();
        QVERIFY(zembrix.waitForFinished(5000));
        while (!ofTheRun().isEmpty() && sinceKill.elapsed() < 2000)
            QThread::msleep(20);
        const QList<qint64> left = ofTheRun();
        QVERIFY2(left.isEmpty(),
            qPrintable(u"%1 of %2 processes still running 2 s after the kill"_s.arg(left.size()).arg(running.size())));
        qInfo("all ended %lld ms after the kill", static_cast<long long>(sinceKill.elapsed()));
    }
};

QTEST_GUILESS_MAIN(TestKilledRun)
#include "tst_killedrun.moc"
