#include "printrun/CompilerProcess.h"
#include "support/Processes.h"
#include "support/ScopedEnv.h"
#include "support/Standin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

#ifdef Q_OS_UNIX
#include <csignal>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace Qt::StringLiterals;

// A compiler process as a real process: how it ended, its stop reaching everything it started, the time
// limit, and the tail of what it printed.
class TestCompilerProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void end_isReportedOnceWithHowItEnded_data();
    void end_isReportedOnceWithHowItEnded();
    void stop_endsTheCompilerAndTheProcessesItStarted();
    void timeLimit_stopsAHungCompiler();
    void timeLimit_beyondWhatATimerHolds_neverStopsEarly_data();
    void timeLimit_beyondWhatATimerHolds_neverStopsEarly();
    void output_keepsOnlyTheLast64KB();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_compiler;
};

void TestCompilerProcess::init()
{
    // Qt Test calls init() before each test function and each data row, so no row sees files of
    // the one before; replacing the pointer deletes the previous directory.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_compiler = InstallStandin(m_dir->path());
    QVERIFY2(!m_compiler.isEmpty(), "ZEMBRIX_STANDIN is not set");
}

void TestCompilerProcess::end_isReportedOnceWithHowItEnded_data()
{
    QTest::addColumn<QByteArray>("switchName");
    QTest::addColumn<QByteArray>("switchValue");
    QTest::addColumn<bool>("startable");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code"); // exit code, or signal

    QTest::newRow("ends normally") << QByteArray() << QByteArray() << true << int(TCompilerEndKind::Exited) << 1;
    QTest::newRow("exit code 3") << "QUARVEL_EXIT_CODE"_ba
                                 << "3"_ba << true << int(TCompilerEndKind::Exited) << 3;
#ifdef Q_OS_WIN
    // abort() is an exit with code 3 on Windows; a crash is an unhandled exception, reported by its code.
    QTest::newRow("crash") << "QUARVEL_CRASH"_ba
                           << "fault"_ba << true << int(TCompilerEndKind::Crashed)
                           << static_cast<int>(EXCEPTION_ACCESS_VIOLATION);
#else
    QTest::newRow("crash") << "QUARVEL_CRASH"_ba
                           << "1"_ba << true << int(TCompilerEndKind::Crashed) << SIGABRT;
#endif
    QTest::newRow("cannot start") << QByteArray() << QByteArray() << false << int(TCompilerEndKind::FailedToStart) << 0;
}

void TestCompilerProcess::end_isReportedOnceWithHowItEnded()
{
    QFETCH(QByteArray, switchName);
    QFETCH(QByteArray, switchValue);
    QFETCH(bool, startable);
    QFETCH(int, kind);
    QFETCH(int, code);
    // Optional, so that a row without a switch leaves the environment alone, while a switch that
    // is set lasts until the function returns and thus covers the launch.
    std::optional<TScopedEnv> fault;
    if (!switchName.isEmpty())
        fault.emplace(switchName.constData(), switchValue);
    const QString program = startable ? m_compiler : m_dir->filePath(u"no such compiler"_s);

    TCompilerProcess process;
    QSignalSpy ended(&process, &TCompilerProcess::ended);
    process.Start(program, { m_dir->filePath(u"missing.opf"_s) });
    // wait() returns true only for a signal that arrives while it waits. An end emitted inside
    // Start() makes it return false, and the count then accepts that case.
    QVERIFY(ended.wait(10000) || ended.count() == 1);
    // Events run a little longer here so that a second ended signal would show up in the count.
    QTest::qWait(50);
    QCOMPARE(ended.count(), 1);
    const auto end = ended.first().first().value<TCompilerEnd>();
    QCOMPARE(int(end.kind), kind);
    if (end.kind == TCompilerEndKind::Exited)
        QCOMPARE(end.exitCode, code);
    // Both sides are compared as int because a Windows exception code such as 0xC0000005 does not
    // fit a signed 32-bit number as a positive value.
    if (end.kind == TCompilerEndKind::Crashed)
        QCOMPARE(int(end.crashCode), code);
    if (end.kind == TCompilerEndKind::FailedToStart)
        QVERIFY(!end.startError.isEmpty());
    QVERIFY(!process.Running());
}

void TestCompilerProcess::stop_endsTheCompilerAndTheProcessesItStarted()
{
#ifndef Q_OS_UNIX
    QSKIP("process ids are checked through /proc");
#else
    const TScopedEnv hang("QUARVEL_HANG", "child"_ba);
    TCompilerProcess process;
    QSignalSpy ended(&process, &TCompilerProcess::ended);
    process.Start(m_compiler, { u"x.opf"_s });
    const QString pidFile = m_dir->filePath(u"hang-child.pid"_s);
    // The size of a missing file is 0, so this waits both for the file to appear and for the
    // process id to be written into it.
    QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 1, 5000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 child = file.readAll().trimmed().toLongLong();
    QVERIFY(child > 0 && !ProcessGone(child));
    // Taken while the compiler is still running, since the id is needed after its end.
    const qint64 compiler = process.ProcessId();

    QElapsedTimer clock;
    clock.start();
    process.Stop();
    QVERIFY(ended.wait(5000));
    QVERIFY(clock.elapsed() < 3000);
    QCOMPARE(ended.first().first().value<TCompilerEnd>().kind, TCompilerEndKind::Stopped);
    // The child may vanish shortly after the signal, so it is polled for; the compiler itself must
    // be gone by then and is checked once.
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(child), 3000);
    QVERIFY(ProcessGone(compiler));
#endif
}

void TestCompilerProcess::timeLimit_stopsAHungCompiler()
{
    const TScopedEnv hang("QUARVEL_HANG", "1"_ba);
    TCompilerProcess process;
    QSignalSpy ended(&process, &TCompilerProcess::ended);
    QElapsedTimer clock;
    clock.start();
    process.Start(m_compiler, { u"x.opf"_s }, {}, 1);
    QVERIFY(ended.wait(5000));
    // The clock starts before Start(), so an end before 1000 ms would mean that the limit fired
    // early.
    QVERIFY(clock.elapsed() >= 1000);
    const auto end = ended.first().first().value<TCompilerEnd>();
    QCOMPARE(end.kind, TCompilerEndKind::TimedOut);
    QCOMPARE(end.timeLimitSeconds, 1);
#ifdef Q_OS_WIN
    QVERIFY(end.output.isEmpty()); // it printed into a console window of its own
#else
    QVERIFY(end.output.contains("hanging on request"));
#endif
}

void TestCompilerProcess::timeLimit_beyondWhatATimerHolds_neverStopsEarly_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("waited"); // through WaitForEnd, without an event loop
    // In milliseconds, 2147484 s is past what a signed 32-bit number holds, and 4294968 s wraps round to 704.
    for (const int seconds : { 2147484, 4294968, std::numeric_limits<int>::max() }) {
        QTest::addRow("%d s, event loop", seconds) << seconds << false;
        QTest::addRow("%d s, waited", seconds) << seconds << true;
    }
}

void TestCompilerProcess::timeLimit_beyondWhatATimerHolds_neverStopsEarly()
{
    QFETCH(int, seconds);
    QFETCH(bool, waited);
    // The run lasts 1500 ms, longer than the 704 ms that a wrapped limit would give, so such a
    // limit would end as TimedOut instead of Exited.
    const TScopedEnv slow("QUARVEL_SLEEP_MS", "1500"_ba);
    TCompilerProcess process;
    QSignalSpy ended(&process, &TCompilerProcess::ended);
    process.Start(m_compiler, { m_dir->filePath(u"missing.opf"_s) }, {}, seconds);
    // WaitForEnd() has to emit ended before it returns: no event loop runs between it and the
    // count.
    if (waited)
        process.WaitForEnd();
    else
        QVERIFY(ended.wait(10000));
    QCOMPARE(ended.count(), 1);
    const auto end = ended.first().first().value<TCompilerEnd>();
    QCOMPARE(end.kind, TCompilerEndKind::Exited);
    QCOMPARE(end.exitCode, 1);
}

void TestCompilerProcess::output_keepsOnlyTheLast64KB()
{
#ifdef Q_OS_WIN
    QSKIP("the compiler prints into a console of its own on Windows");
#else
    // /bin/sh stands in for a compiler that prints a lot: 20,000 numbered lines, about 200 KB.
    TCompilerProcess process;
    QSignalSpy ended(&process, &TCompilerProcess::ended);
    process.Start(u"/bin/sh"_s, { u"-c"_s, u"i=0; while [ $i -lt 20000 ]; do echo line $i; i=$((i+1)); done"_s });
    QVERIFY(ended.wait(30000));
    const QByteArray output = ended.first().first().value<TCompilerEnd>().output;
    // The loop prints 208,890 bytes, so the tail must be filled exactly, and ending with the last
    // line shows that the oldest bytes were the ones dropped.
    QCOMPARE(output.size(), TCompilerProcess::OutputTail);
    QVERIFY(output.endsWith("line 19999\n"));
#endif
}

QTEST_GUILESS_MAIN(TestCompilerProcess)
#include "tst_compilerprocess.moc"
