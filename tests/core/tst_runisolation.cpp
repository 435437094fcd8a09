#include "platform/SortedListModel.h"
#include "printrun/CompilerMirror.h"
#include "printrun/PrintRun.h"
#include "support/Packages.h"
#include "support/Processes.h"
#include "support/ScopedEnv.h"
#include "support/Standin.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// What one print run leaves to others, with the stand-in as real processes: two runs never share a compiler
// folder, so neither is judged by the other's log; and nothing a compiler started outlives its package.
class TestRunIsolation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void twoRunsOnOneCompilerFolder_neverJudgeEachOthersLog();
    void leftoverChild_isStoppedOncePackageIsJudged();
    void leftoverChild_ofASynchronousPackage_isStoppedToo();

private:
    /// A run of its own: its queue, its failures and the program folder its error logs go to.
    struct TRun
    {
        TSortedListModel queue;
        TSortedListModel logs;
        TPrintRun run { &queue, &logs };
        QList<TPackageResult> results;
    };
    std::unique_ptr<TRun> startRun(const QString &programFolder, const QStringList &packages);
    QList<qint64> leftoverChildren(const QString &folder) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_compiler;
    QString m_cache;
};

void TestRunIsolation::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_compiler = m_dir->filePath(u"compiler/"_s);
    m_cache = m_dir->filePath(u"cache"_s);
    QVERIFY(QDir().mkpath(m_compiler));
    QVERIFY2(!InstallStandin(m_compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
}

void TestRunIsolation::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<TestRunIsolation::TRun> TestRunIsolation::startRun(
    const QString &programFolder, const QStringList &packages)
{
    auto run = std::make_unique<TRun>();
    QDir().mkpath(programFolder);
    run->queue.AddBatch(packages, true);
    TRun *raw = run.get();
    connect(
        &run->run, &TPrintRun::packageFinished, this, [raw](const TPackageResult &result) { raw->results << result; });
    // Each run obtains its compiler folder as a front end does.
    const TCompilerFolders folders = PrepareCompilerFolders(m_compiler, 1, m_cache);
    TPrintRunConfig config;
    config.compilerFolders = folders.folders;
    config.folderLocks = folders.locks;
    config.programFolder = programFolder;
    QSignalSpy started(&run->run, &TPrintRun::packageStarted);
    run->run.Start(config);
    // The compiler takes the environment as it stands when it starts.
    if (!started.wait(10000))
        qWarning("the run's first package did not start");
    return run;
}

QList<qint64> TestRunIsolation::leftoverChildren(const QString &folder) const
{
    QList<qint64> pids;
    const QList<QByteArray> lines = ReadBytes(folder + u"leftover-child.pid"_s).split('\n');
    for (const QByteArray &line : lines) {
        if (!line.trimmed().isEmpty())
            pids << line.trimmed().toLongLong();
    }
    return pids;
}

void TestRunIsolation::twoRunsOnOneCompilerFolder_neverJudgeEachOthersLog()
{
    // Two program folders name one compiler folder. The first run compiles a sound package slowly; the second,
    // started meanwhile, a broken one whose compiler writes no log and ends after the first has written its
    // "[ERROR_NONE]". In one folder the second would take that log for its own.
    const QString sound = m_dir->filePath(u"books/Sound.opf"_s);
    const QString broken = m_dir->filePath(u"books/Broken.opf"_s);
    QVERIFY(WriteValidPackage(sound) && WriteBrokenPackage(broken, TPackageFault::MalformedXml));
    std::unique_ptr<TRun> first;
    std::unique_ptr<TRun> second;
    {
        const TScopedEnv slow("QUARVEL_SLEEP_MS", "1000"_ba);
        first = startRun(m_dir->filePath(u"program1/"_s), { sound });
    }
    {
        const TScopedEnv slower("QUARVEL_SLEEP_MS", "2500"_ba);
        const TScopedEnv noLog("QUARVEL_NO_LOG", "1"_ba);
        second = startRun(m_dir->filePath(u"program2/"_s), { broken });
    }
    QTRY_VERIFY_WITH_TIMEOUT(!first->run.Running() && !second->run.Running(), 30000);

    QCOMPARE(first->results.size(), 1);
    QCOMPARE(first->results.first().Outcome, TPackageOutcome::Printed);
    QCOMPARE(second->results.size(), 1);
    QCOMPARE(second->results.first().Outcome, TPackageOutcome::Failed);
    QVERIFY(ReadBytes(second->results.first().ErrorLogPath).contains("left no log"));
}

void TestRunIsolation::leftoverChild_isStoppedOncePackageIsJudged()
{
#ifndef Q_OS_UNIX
    QSKIP("process ids are checked through the system's process table");
#else
    QStringList packages;
    for (const QString &name : { u"One"_s, u"Two"_s, u"Three"_s }) {
        packages << m_dir->filePath(u"books/%1.opf"_s.arg(name));
        QVERIFY(WriteValidPackage(packages.last()));
    }
    const TScopedEnv leaveChild("QUARVEL_LEAVE_CHILD", "1"_ba);
    std::unique_ptr<TRun> run = startRun(m_dir->filePath(u"program/"_s), packages);
    QTRY_VERIFY_WITH_TIMEOUT(!run->run.Running(), 30000);
    QCOMPARE(run->results.size(), 3);
    for (const TPackageResult &result : run->results)
        QCOMPARE(result.Outcome, TPackageOutcome::Printed);

    // One child per package, each ended as its package was done: polite first, killed after the grace time.
    const QList<qint64> children = leftoverChildren(m_compiler);
    QCOMPARE(children.size(), 3);
    for (const qint64 child : children)
        QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(child), TCompilerProcess::StopGraceMs + 1000);
#endif
}

void TestRunIsolation::leftoverChild_ofASynchronousPackage_isStoppedToo()
{
#ifndef Q_OS_UNIX
    QSKIP("process ids are checked through the system's process table");
#else
    const QString package = m_dir->filePath(u"books/One.opf"_s);
    QVERIFY(WriteValidPackage(package));
    const QString program = m_dir->filePath(u"program/"_s);
    QVERIFY(QDir().mkpath(program));
    const TScopedEnv leaveChild("QUARVEL_LEAVE_CHILD", "1"_ba);
    QCOMPARE(PrintPackage(m_compiler, package, program).Outcome, TPackageOutcome::Printed);
    const QList<qint64> children = leftoverChildren(m_compiler);
    QCOMPARE(children.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(children.first()), 1000);
#endif
}

QTEST_GUILESS_MAIN(TestRunIsolation)
#include "tst_runisolation.moc"
