#include "printrun/CompilerContract.h"
#include "support/Packages.h"
#include "support/ProcessRunner.h"
#include "support/ScopedEnv.h"
#include "support/Standin.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <ctime>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// Processor time this process has used, in milliseconds.
double ProcessorMs()
{
#ifdef Q_OS_WIN
    // clock() counts wall time on Windows.
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
        return 0.0;
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 0 give 4294967296 ticks.
    const auto ticks
        = [](const FILETIME &time) { return (static_cast<quint64>(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    // Kernel 300000 plus user 200000 ticks make 50 ms.
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0; // in units of 100 ns
#else
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

} // namespace

// RunAndWait against real processes: the stand-in compiler, copied into a temporary folder.
class TestProcessRunner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exitCode_isReturned_data();
    void exitCode_isReturned();
    void programThatCannotStart_returnsZero_data();
    void programThatCannotStart_returnsZero();
    void crash_givesNonZeroCode();
    void environment_isTheCallersAtTheMomentOfTheCall();
    void currentDirectory_isTheCallers();
    void argument_arrivesUnchanged_data();
    void argument_arrivesUnchanged();
    void wait_keepsTimersTicking();
    // Qt Test runs slots in declaration order, so new tests belong above this one.
    void wait_outlastsQuitRequestWithoutSpinning();

private:
    // Gives an empty list when the log cannot be read, so a check for an expected line then fails.
    QStringList EchoedLog();

    // Owns the folder on disk that holds the compiler; resetting it removes the whole tree.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_compilerFolder;
    QString m_compiler;
    QString m_savedCurrent;
};

void TestProcessRunner::init()
{
    QVERIFY2(!StandinPath().isEmpty(), "ZEMBRIX_STANDIN is not set");
    m_savedCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The slash at the end lets the tests append bare file names.
    m_compilerFolder = m_dir->filePath(QStringLiteral("compiler")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_compilerFolder));
    m_compiler = InstallStandin(m_compilerFolder);
    QVERIFY(!m_compiler.isEmpty());
}

void TestProcessRunner::cleanup()
{
    // A test may have moved the process into the temporary folder. It has to leave first, since
    // Windows will not remove a folder that is some process's current one.
    QDir::setCurrent(m_savedCurrent);
    m_dir.reset();
}

QStringList TestProcessRunner::EchoedLog()
{
    QStringList lines;
    if (!ReadCompilerLog(m_compilerFolder + QStringLiteral("quarVel.log"), lines))
        return QStringList();
    return lines;
}

void TestProcessRunner::exitCode_isReturned_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("minimised");
    // The column type must match the rows exactly, hence the u suffix on the expected codes.
    QTest::addColumn<quint32>("expected");
    // The minimised flag changes nothing here: console programs get no window of their own.
    QTest::newRow("0") << QByteArray("0") << false << 0u;
    QTest::newRow("3") << QByteArray("3") << false << 3u;
    QTest::newRow("3 minimised") << QByteArray("3") << true << 3u;
    // 255 is the highest exit code that a POSIX wait status can carry.
    QTest::newRow("255") << QByteArray("255") << false << 255u;
}

void TestProcessRunner::exitCode_isReturned()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, minimised);
    QFETCH(quint32, expected);
    const TScopedEnv exitCode("QUARVEL_EXIT_CODE", code);
    const TScopedEnv fast("QUARVEL_FAST", QByteArray("1"));
    QCOMPARE(RunAndWait(m_compiler, { m_compilerFolder + QStringLiteral("any.opf") }, minimised), expected);
    // A failed start returns 0 as well, so in the "0" row only the log proves that the compiler
    // ran.
    QVERIFY(QFileInfo::exists(m_compilerFolder + QStringLiteral("quarVel.log")));
}

void TestProcessRunner::programThatCannotStart_returnsZero_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("missing file") << QStringLiteral("compiler/no-such-compiler.exe");
    QTest::newRow("a folder") << QStringLiteral("compiler");
    QTest::newRow("not executable") << QStringLiteral("compiler/plain.txt");
    QTest::newRow("empty") << QString();
}

void TestProcessRunner::programThatCannotStart_returnsZero()
{
    QFETCH(QString, program);
    // Were this script run, the result would be 7, so 0 shows that it was not started.
    QVERIFY(WriteBytes(m_compilerFolder + QStringLiteral("plain.txt"), "#!/bin/sh\nexit 7\n"));
    QFile::setPermissions(m_compilerFolder + QStringLiteral("plain.txt"), QFileDevice::ReadOwner);
    // The empty name is passed on as it is; joined to the temporary folder it would become a
    // folder path, which another row covers.
    if (!program.isEmpty())
        program = m_dir->filePath(program);
    QCOMPARE(RunAndWait(program, { QStringLiteral("x.opf") }, false), 0u);
}

void TestProcessRunner::crash_givesNonZeroCode()
{
    const TScopedEnv crash("QUARVEL_CRASH", QByteArray("1"));
    const quint32 result = RunAndWait(m_compiler, { QStringLiteral("x.opf") }, false);
#ifdef Q_OS_WIN
    QVERIFY(result != 0);
#else
    // Death by a signal is reported as 128 plus its number, as shells do: SIGABRT is 6, giving
    // 134.
    QCOMPARE(result, 128u + SIGABRT);
#endif
    QVERIFY(!QFileInfo::exists(m_compilerFolder + QStringLiteral("quarVel.log")));
}

void TestProcessRunner::environment_isTheCallersAtTheMomentOfTheCall()
{
    const TScopedEnv fast("QUARVEL_FAST", QByteArray("1"));
    {
        // This value ends with the block. The second call must then see 9, which fails if the
        // environment were captured once and reused.
        const TScopedEnv exitCode("QUARVEL_EXIT_CODE", QByteArray("7"));
        QCOMPARE(RunAndWait(m_compiler, { QStringLiteral("x.opf") }, false), 7u);
    }
    const TScopedEnv exitCode("QUARVEL_EXIT_CODE", QByteArray("9"));
    QCOMPARE(RunAndWait(m_compiler, { QStringLiteral("x.opf") }, false), 9u);
}

void TestProcessRunner::currentDirectory_isTheCallers()
{
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir::setCurrent(elsewhere));
    const TScopedEnv echo("QUARVEL_ECHO", QByteArray("1"));
    RunAndWait(m_compiler, { QStringLiteral("x.opf") }, false);
    const QStringList log = EchoedLog();
    // The canonical path is compared because the temporary folder may be reached through a
    // symbolic link, while a process reports its real current folder.
    QVERIFY2(log.contains(QStringLiteral("Current folder: ")
                 + QDir::toNativeSeparators(QFileInfo(elsewhere).canonicalFilePath())),
        qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(elsewhere + QStringLiteral("/quarVel.log")));
}

void TestProcessRunner::argument_arrivesUnchanged_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("blanks") << QStringLiteral("/tmp/my books/the book.opf");
    QTest::newRow("quotes") << QStringLiteral("/tmp/a \"quoted\" 'name'.opf");
    QTest::newRow("leading dash") << QStringLiteral("-rf.opf");
    QTest::newRow("leading double dash") << QStringLiteral("--help");
    // A shell between caller and compiler would expand or split this text.
    QTest::newRow("shell characters") << QStringLiteral("$HOME;|&*?`ls`>x<y.opf");
    QTest::newRow("backslashes") << QStringLiteral("C:\\Program Files\\book.opf");
    QTest::newRow("non-ASCII") << QStringLiteral("/tmp/Bücher/Ελληνικά 日本語.opf");
    QTest::newRow("600 characters") << QStringLiteral("/tmp/") + QString(590, QLatin1Char('x'))
            + QStringLiteral(".opf");
}

void TestProcessRunner::argument_arrivesUnchanged()
{
    QFETCH(QString, argument);
    const TScopedEnv echo("QUARVEL_ECHO", QByteArray("1"));
    RunAndWait(m_compiler, { argument }, false);
    const QStringList log = EchoedLog();
    // The count catches splitting: "/tmp/my books/the book.opf" cut at its blanks would arrive as
    // 3 arguments.
    QVERIFY2(log.contains(QStringLiteral("Arguments: 1")), qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY2(log.contains(QStringLiteral("Argument 1: ") + StandinLogText(argument)),
        qPrintable(log.join(QLatin1Char('\n'))));
}

void TestProcessRunner::wait_keepsTimersTicking()
{
    const TScopedEnv sleep("QUARVEL_SLEEP_MS", QByteArray("400"));
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();
    // The timer belongs to this thread, so it ticks only if the wait processes events. 400 ms at
    // 20 ms allows about 20 ticks; asking for 3 tolerates a loaded machine, while a blocking wait
    // gives 0.
    RunAndWait(m_compiler, { QStringLiteral("x.opf") }, false);
    QVERIFY2(ticks >= 3, qPrintable(QStringLiteral("only %1 ticks during the wait").arg(ticks)));
}

// Asking the application to quit during the wait (closing the last window does that) must neither
// end the wait early, leaving the compiler running unwatched, nor turn it into a busy loop. In a
// running program that request ends in QCoreApplication::exit(), which is called here directly
// because quit() does nothing while the main loop is not running. It stays in force for the rest
// of this test program, so this test comes last.
void TestProcessRunner::wait_outlastsQuitRequestWithoutSpinning()
{
    const TScopedEnv sleep("QUARVEL_SLEEP_MS", QByteArray("1000"));
    const TScopedEnv exitCode("QUARVEL_EXIT_CODE", QByteArray("5"));
    // No other event loop runs here, so this fires inside the wait, about 50 ms after it begins.
    QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(0); });
    QElapsedTimer elapsed;
    elapsed.start();
    const double cpuBefore = ProcessorMs();
    const quint32 result = RunAndWait(m_compiler, { QStringLiteral("x.opf") }, false);
    const double cpuMs = ProcessorMs() - cpuBefore;
    QCOMPARE(result, 5u);
    // A wait cut short by the request would return after roughly 50 ms; 900 leaves some slack
    // below the 1000 ms sleep.
    QVERIFY(elapsed.elapsed() >= 900);
    QVERIFY(QFileInfo::exists(m_compilerFolder + QStringLiteral("quarVel.log")));
    // Spinning through the remaining 950 ms or so would use far more than 300 ms of this process's
    // time.
    QVERIFY2(cpuMs < 300, qPrintable(QStringLiteral("the wait used %1 ms of CPU time").arg(cpuMs)));
}

// Creates the QCoreApplication that timers and qApp rely on, without needing a display.
QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
