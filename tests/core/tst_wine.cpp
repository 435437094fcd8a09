#include "printrun/CompilerContract.h"
#include "printrun/FailureLog.h"
#include "printrun/PrintStep.h"
#include "printrun/WindowsProgram.h"
#include "printrun/Wine.h"
#include "printrun/WineCrash.h"
#include "support/Packages.h"
#include "support/ScopedEnv.h"
#include "support/Standin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The compiler on a system other than Windows: a native build or a Windows program started through Wine.
// The Windows programs are the stand-in compiler cross-built with MinGW-w64 (ZEMBRIX_STANDIN_WIN64 and
// ZEMBRIX_STANDIN_WIN32); they run through the real Wine in a prefix shared by the build's test runs.
class TestWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsProgramMachine_data();
    void windowsProgramMachine();
    void whichCompiler_data();
    void whichCompiler();
    void wineCommand_setting();
    void prepare_refusesWithoutWine();
    void session_refusesWithoutWine();
    void pathProblem_data();
    void pathProblem();
    void pathProblem_matchesWhatWineCannotPass();
    void fivePackages_sameResultsAsNative();
    void crash_endsWithoutAnyWindow();
    void wineEnd_tellsACrashByWinesWords_data();
    void wineEnd_tellsACrashByWinesWords();
    void crash_isReportedAsACrash();
    void thirtyTwoBitProgram_refusedOrRun();

private:
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    QString InstallWindowsStandin(
        const QString &variable, const QString &folder, const QString &name = QStringLiteral("quarVel.exe"));
    void RequireWine();
    QString ReadySession(quint16 machine);
    struct TRun
    {
        // Stays -1 both for a run that did not finish and for one that ended abnormally;
        // `finished` tells the two apart.
        int exitCode = -1;
        bool finished = false;
    };
    TRun Run(const TCompilerCommand &command, int timeoutMs = 120000);

    // Replaced by init() before every test row and deleted by cleanup() after it, so no path into
    // it may be kept from one row to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set only when the environment names no prefix. It is held until the test object goes,
    // because all Wine runs use the folder inside it.
    std::unique_ptr<QTemporaryDir> m_privatePrefix;
    // The Wine launcher found once at the start; empty when there is none, which RequireWine()
    // turns into a skip.
    QString m_wine;
};

void TestWine::initTestCase()
{
    // No display: nothing a Windows program does can open a window that waits for a click.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // A prefix handed in from outside is used as it is and outlives this program; otherwise a
    // private one is made, which disappears with m_privatePrefix.
    QString prefix = qEnvironmentVariable("ZEMBRIX_TEST_WINEPREFIX");
    if (prefix.isEmpty()) {
        m_privatePrefix = std::make_unique<QTemporaryDir>();
        prefix = m_privatePrefix->filePath(QStringLiteral("wine-prefix"));
    }
    // Set in this process's own environment, from which the programs started later inherit it.
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
    m_wine = FindWine(QString());
}

void TestWine::init()
{
    // QtTest calls this before each row of a data-driven test too. Names such as "compiler/" can
    // therefore be reused everywhere without meeting the files or logs of an earlier row.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestWine::cleanup()
{
    m_dir.reset();
}

void TestWine::RequireWine()
{
    if (m_wine.isEmpty() || qEnvironmentVariable("ZEMBRIX_STANDIN_WIN64").isEmpty())
        QSKIP("needs Wine and the stand-in built with MinGW-w64 (scripts/deps/test-wine.list)");
}

QString TestWine::InstallWindowsStandin(const QString &variable, const QString &folder, const QString &name)
{
    // `variable` is the name of an environment variable that holds the path of the built program.
    const QString source = qEnvironmentVariable(variable.toLatin1().constData());
    const QString target = QDir(folder).absoluteFilePath(name);
    // An unset variable, a folder that cannot be made and a failed copy all give an empty string,
    // which the callers turn into a skip or a failure. QFile::copy never overwrites, so the same
    // name cannot be installed twice in one folder.
    if (source.isEmpty() || !QDir().mkpath(folder) || !QFile::copy(source, target))
        return QString();
    return target;
}

// Readies Wine for programs of `machine`'s kind, as a run does before its first package.
QString TestWine::ReadySession(quint16 machine)
{
    // Returns what the session reports: an empty string when programs of this kind can run,
    // otherwise the reason why not. The tests that need Wine compare it with an empty string
    // before they start anything.
    TWineSession session;
    QSignalSpy ready(&session, &TWineSession::Ready);
    session.Start(m_wine, machine);
    // Five minutes, because the first start in a new prefix makes Wine set up the whole prefix,
    // which can take long on a slow machine.
    if (!ready.wait(300000))
        return QStringLiteral("no answer from the session");
    return ready.first().first().toString();
}

// Starts a command the way BuildCompilerCommand() describes it and waits for its end. A program
// that could not be started, or that is still running at the time limit, comes back with
// `finished` false.
TestWine::TRun TestWine::Run(const TCompilerCommand &command, int timeoutMs)
{
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    // The environment is derived from the command, not simply inherited, since the command lists
    // variables to set and to remove.
    process.setProcessEnvironment(CompilerProcessEnvironment(command));
    // A program that asks for input meets the end of the input at once and does not wait until the
    // time limit.
    process.setStandardInputFile(QProcess::nullDevice());
    // Error output appears in the test's own, where it helps to explain a failure; standard output
    // stays with QProcess.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    TRun run;
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        // The second wait lets the killed process really end before the QProcess object is
        // destroyed.
        process.kill();
        process.waitForFinished();
        return run;
    }
    // After an abnormal end exitCode() has no meaning, so -1 is given, which no normal exit on
    // this system yields.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

void TestWine::windowsProgramMachine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes"); // the file's content, when `kind` is "bytes"
    QTest::addColumn<int>("machine"); // -1: no Windows program
    QTest::newRow("stand-in for this system") << QStringLiteral("native") << QByteArray() << -1;
    QTest::newRow("64-bit stand-in") << QStringLiteral("ZEMBRIX_STANDIN_WIN64") << QByteArray() << 0x8664;
    QTest::newRow("32-bit stand-in") << QStringLiteral("ZEMBRIX_STANDIN_WIN32") << QByteArray() << 0x14c;
    QTest::newRow("tiny 64-bit") << QStringLiteral("bytes") << TinyConsoleProgram(PeMachineAmd64, 1) << 0x8664;
    QTest::newRow("tiny 32-bit") << QStringLiteral("bytes") << TinyConsoleProgram(PeMachineI386, 1) << 0x14c;
    QByteArray dosOnly = TinyConsoleProgram(PeMachineAmd64, 1);
    // The header of the tiny program begins at 0x40 with the letters "PE". Changing the first one
    // leaves "NE", while the "MZ" at the start of the file is still right.
    dosOnly[0x40] = 'N'; // "NE": an old 16-bit program, not PE
    QTest::newRow("MZ without PE") << QStringLiteral("bytes") << dosOnly << -1;
    QTest::newRow("text starting MZ") << QStringLiteral("bytes") << QByteArray("MZ is how this text begins, by chance.")
                                      << -1;
    // The first 0x42 = 66 bytes reach just past the letters "PE" at 0x40 and 0x41. The machine
    // type comes after them, so a reader that does not check the length would run past the end of
    // the file.
    QTest::newRow("cut after the header")
        << QStringLiteral("bytes") << TinyConsoleProgram(PeMachineAmd64, 1).left(0x42) << -1;
    QByteArray wild = TinyConsoleProgram(PeMachineAmd64, 1);
    // The header's offset is a little-endian 32-bit number at 0x3c to 0x3f, so this is its highest
    // byte: 0x40 becomes 0x7f000040, about two thousand million, while the file has only its few
    // original bytes.
    wild[0x3f] = '\x7f'; // e_lfanew far beyond the file
    QTest::newRow("header offset out of range") << QStringLiteral("bytes") << wild << -1;
    QTest::newRow("empty") << QStringLiteral("bytes") << QByteArray() << -1;
    QTest::newRow("a script") << QStringLiteral("bytes") << QByteArray("#!/bin/sh\nexit 0\n") << -1;
}

void TestWine::windowsProgramMachine()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, machine);
    QString path = Path(QStringLiteral("quarvel.exe"));
    if (kind == QStringLiteral("native")) {
        path = InstallStandin(m_dir->path());
    } else if (kind == QStringLiteral("bytes")) {
        QVERIFY(WriteBytes(path, bytes));
    } else {
        path = InstallWindowsStandin(kind, m_dir->path());
    }
    // Only the installing helpers give an empty path; a file written from bytes always has one.
    if (path.isEmpty())
        QSKIP("stand-in not built");
    const std::optional<quint16> found = WindowsProgramMachine(path);
    // A machine type is an unsigned 16-bit number, so -1 cannot be mistaken for one.
    QCOMPARE(found ? int(*found) : -1, machine);
}

// Which file is the compiler, how it is started, and that the presence check agrees.
void TestWine::whichCompiler_data()
{
    QTest::addColumn<QStringList>("entries"); // name=what: native (the stand-in), win64, text, script-noexec
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("compiler"); // the file started, empty when none
    QTest::addColumn<bool>("throughWine");
    QTest::newRow("Windows program") << QStringList { QStringLiteral("quarVel.exe=win64") } << true
                                     << QStringLiteral("quarVel.exe") << true;
    // Names are told apart by case on most file systems here, so the search has to find the file
    // whatever its case, and must then give the name as it is on disk.
    QTest::newRow("Windows program, upper case")
        << QStringList { QStringLiteral("QUARVEL.EXE=win64") } << true << QStringLiteral("QUARVEL.EXE") << true;
    // The content decides, not the name: a program for this system named quarvel.exe runs directly.
    QTest::newRow("native program named .exe")
        << QStringList { QStringLiteral("quarvel.exe=native") } << true << QStringLiteral("quarvel.exe") << false;
    QTest::newRow("native quarvel") << QStringList { QStringLiteral("quarvel=native") } << true
                                    << QStringLiteral("quarvel") << false;
    QTest::newRow("native, other case") << QStringList { QStringLiteral("QuarVel=native") } << true
                                        << QStringLiteral("QuarVel") << false;
    // With both in one folder the program for this system is taken, and Wine is not involved at
    // all.
    QTest::newRow("native wins over the Windows program")
        << QStringList { QStringLiteral("quarVel.exe=win64"), QStringLiteral("quarvel=native") } << true
        << QStringLiteral("quarvel") << false;
    QTest::newRow("quarvel without the executable bit")
        << QStringList { QStringLiteral("quarvel=noexec") } << false << QString() << false;
    // A quarvel that cannot be executed does not count as a compiler, so it must not hide the
    // Windows program beside it.
    QTest::newRow("quarvel without the executable bit, beside the Windows program")
        << QStringList { QStringLiteral("quarvel=noexec"), QStringLiteral("quarvel.exe=win64") } << true
        << QStringLiteral("quarvel.exe") << true;
    QTest::newRow("a folder named quarvel")
        << QStringList { QStringLiteral("quarvel=folder") } << false << QString() << false;
    QTest::newRow("empty folder") << QStringList() << false << QString() << false;
}

void TestWine::whichCompiler()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, exists);
    QFETCH(QString, compiler);
    QFETCH(bool, throughWine);
    // Ends in a slash: the code below, like the expected values, joins folder and file name by
    // simply adding them.
    const QString folder = Path(QStringLiteral("compiler/"));
    QVERIFY(QDir().mkpath(folder));
    // Builds the folder the row describes. The part after = chooses what is put there, and a word
    // not listed in the branches, such as "noexec", gives a script that is not made executable.
    for (const QString &entry : entries) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString what = entry.section(QLatin1Char('='), 1);
        if (what == QStringLiteral("native")) {
            QVERIFY(!InstallStandin(folder, name).isEmpty());
        } else if (what == QStringLiteral("win64")) {
            if (InstallWindowsStandin(QStringLiteral("ZEMBRIX_STANDIN_WIN64"), folder, name).isEmpty())
                QSKIP("the stand-in built with MinGW-w64 is missing");
        } else if (what == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(folder + name));
        } else {
            QVERIFY(WriteBytes(folder + name, "#!/bin/sh\n"));
        }
    }
    QCOMPARE(CompilerExists(folder), exists);
    // Rows without a compiler end here, as there is no command to build or run.
    if (compiler.isEmpty())
        return;

    // The blank in the folder name shows that the package arrives as one argument.
    const QString package = Path(QStringLiteral("my books/book.opf"));
    QVERIFY(WriteValidPackage(package));
    const TCompilerCommand command = BuildCompilerCommand(folder, package);
    QCOMPARE(command.compiler, folder + compiler);
    QCOMPARE(command.kind, throughWine ? TCompilerKind::Wine : TCompilerKind::Direct);
    // The line meant for display names quarVel.exe whatever the file is called, and shows nothing
    // of Wine; what is really started is in `program` and `arguments`.
    QCOMPARE(command.displayLine, folder + QStringLiteral("quarVel.exe \"") + package + QLatin1Char('"'));
    if (throughWine) {
        QCOMPARE(command.machine, quint16(PeMachineAmd64));
        // Wine takes the Windows program as its first argument and passes the rest on to it, so
        // the package comes second here and first in a direct start.
        QCOMPARE(command.arguments, (QStringList { folder + compiler, package }));
        // This setting turns off Wine's debug messages, and without DISPLAY a program has no X
        // display on which to open a window.
        QVERIFY(command.environment.contains(QStringLiteral("WINEDEBUG=-all")));
        QVERIFY(command.removedEnvironment.contains(QStringLiteral("DISPLAY")));
        // The command can be checked without Wine, but not run.
        if (m_wine.isEmpty())
            return;
        QCOMPARE(command.program, m_wine);
    } else {
        QCOMPARE(command.program, folder + compiler);
        QCOMPARE(command.arguments, QStringList { package });
        QVERIFY(command.environment.isEmpty());
    }
    // The file chosen really compiles the package.
    QFile::remove(folder + QStringLiteral("quarVel.log"));
    // The old log was removed just before, so the log read below can only come from this run.
    const TRun run = Run(command);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QStringList lines;
    QVERIFY(ReadCompilerLog(CompilerLogPath(folder), lines));
    // The exit code alone is not enough: the log has to say that the package was printed, and its
    // lines are shown if it does not.
    QVERIFY2(LogReportsSuccess(lines), qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestWine::wineCommand_setting()
{
    const QString folder = Path(QStringLiteral("compiler/"));
    // Nothing is run in this test, so a tiny program with the right header is enough to be taken
    // for the Windows compiler.
    QVERIFY(WriteBytes(folder + QStringLiteral("quarVel.exe"), TinyConsoleProgram(PeMachineAmd64, 0)));
    // A launcher of one's own, by path (absolute or relative to the current folder) or by name on the search path.
    const QString launcher = Path(QStringLiteral("wine-custom/bin/wine"));
    QVERIFY(WriteBytes(launcher, "#!/bin/sh\nexit 0\n"));
    QVERIFY(QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner));

    QCOMPARE(BuildCompilerCommand(folder, QStringLiteral("/b.opf"), launcher).program, launcher);
    // The current folder belongs to the whole process, so it is put back before the later checks,
    // and before cleanup() deletes the folder it points to.
    const QString savedCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The relative setting has to come out as the full path, so that it still names the launcher
    // after the current folder changes.
    QCOMPARE(BuildCompilerCommand(folder, QStringLiteral("/b.opf"), QStringLiteral("wine-custom/bin/wine")).program,
        launcher);
    QVERIFY(QDir::setCurrent(savedCurrent));
    {
        // The search path is replaced by the one folder that holds the launcher, so the bare name
        // "wine" can lead nowhere else. The block keeps this from the check that follows.
        const TScopedEnv path("PATH", QFile::encodeName(Path(QStringLiteral("wine-custom/bin"))));
        QCOMPARE(BuildCompilerCommand(folder, QStringLiteral("/b.opf"), QStringLiteral("wine")).program, launcher);
        // No value means no objection: the run may begin.
        QCOMPARE(PrepareCompilerRun(folder, QStringLiteral("wine")), std::nullopt);
    }
    // A setting naming nothing is refused with the setting in the message.
    const std::optional<QString> refusal = PrepareCompilerRun(folder, Path(QStringLiteral("nowhere/wine")));
    QVERIFY(refusal);
    // The text quotes the setting in the form WineCommand=value, so the user can see which entry
    // to correct.
    QVERIFY2(
        refusal->contains(QStringLiteral("WineCommand=") + Path(QStringLiteral("nowhere/wine"))), qPrintable(*refusal));
}

void TestWine::prepare_refusesWithoutWine()
{
    const QString folder = Path(QStringLiteral("compiler/"));
    QVERIFY(WriteBytes(folder + QStringLiteral("quarvel.exe"), TinyConsoleProgram(PeMachineI386, 0)));
    const QString nativeFolder = Path(QStringLiteral("native/"));
    QVERIFY(QDir().mkpath(nativeFolder));
    QVERIFY(!InstallStandin(nativeFolder).isEmpty());

    // Set only after the files are in place. With an empty search path an installed Wine is not
    // found, so the refusal can be tested on machines that have one.
    const TScopedEnv path("PATH", QByteArray());
    QCOMPARE(PrepareCompilerRun(folder), std::optional<QString>(WineMissingMessage));
    // The wording itself is fixed here as well, as the line above would hold for any text in
    // WineMissingMessage.
    QCOMPARE(WineMissingMessage,
        QStringLiteral(
            "quarVel.exe is a Windows program. Install Wine to run it on this system (Debian: apt install wine)."));
    // A compiler for this system needs no Wine, and neither does a missing one (the run's own check reports that).
    QCOMPARE(PrepareCompilerRun(nativeFolder), std::nullopt);
    // This folder is never created, so there is no compiler in it to ask about.
    QCOMPARE(PrepareCompilerRun(Path(QStringLiteral("empty/"))), std::nullopt);

    // The compiler's own folder must be one Wine can pass on.
    const QString odd = Path(QStringLiteral("odd|folder/"));
    // The package path plays no part here: it is the | in the compiler's folder that Wine cannot
    // hand to a Windows program.
    QVERIFY(WriteBytes(odd + QStringLiteral("quarvel.exe"), TinyConsoleProgram(PeMachineAmd64, 0)));
    const QString launcher = Path(QStringLiteral("bin/wine"));
    QVERIFY(WriteBytes(launcher, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner));
    // The launcher is given by its path because the search path is still empty; otherwise the
    // answer would be the missing Wine and not the folder.
    const std::optional<QString> refusal = PrepareCompilerRun(odd, launcher);
    QVERIFY(refusal && refusal->contains(QStringLiteral("|")));
}

void TestWine::session_refusesWithoutWine()
{
    const TScopedEnv path("PATH", QByteArray());
    TWineSession session;
    QSignalSpy ready(&session, &TWineSession::Ready);
    // FindWine() gives nothing with the empty search path, and the session has to cope with that
    // instead of starting something.
    session.Start(FindWine(QString()), PeMachineAmd64);
    // wait() sees only signals that arrive while it is waiting, so this also checks that the
    // refusal comes after Start() has returned, as the answer of a real session does.
    QVERIFY(ready.wait(5000));
    QCOMPARE(ready.first().first().toString(), WineMissingMessage);
    // A refused session must not go on looking busy.
    QVERIFY(!session.IsStarting());
}

void TestWine::pathProblem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("problem"); // a word the reason holds; empty: no problem
    QTest::newRow("plain") << QStringLiteral("/books/book.opf") << QString();
    QTest::newRow("blanks, quotes and colon") << QStringLiteral("/my books/it's a: story.opf") << QString();
    QTest::newRow("non-ASCII") << QStringLiteral("/Bücher/Ελληνικά 日本語 😀.opf") << QString();
    // A trailing blank is accepted in a folder but refused in the file name at the end, as a row
    // further down shows.
    QTest::newRow("folder ending in a blank") << QStringLiteral("/books /book.opf") << QString();
    // "." and ".." end in a dot too, but they are steps in the path and not names, so the rule for
    // trailing dots must leave them alone.
    QTest::newRow("dot folders") << QStringLiteral("/books/./old/../book.opf") << QString();
    QTest::newRow("backslash") << QStringLiteral("/books/a\\b.opf") << QStringLiteral("\\");
    // One row for each of the six characters that Windows does not allow in a file name; the
    // reason given has to show the character itself.
    for (const QChar c : QStringLiteral("*?\"<>|"))
        QTest::newRow(qPrintable(QStringLiteral("character ") + c))
            << QStringLiteral("/books/a") + c + QStringLiteral("b.opf") << QString(c);
    // A control character cannot be shown in a message, so it is told by its decimal code; a tab
    // is 9.
    QTest::newRow("tab") << QStringLiteral("/books/a\tb.opf") << QStringLiteral("control character (code 9)");
    QTest::newRow("line break in a folder") << QStringLiteral("/bo\noks/b.opf") << QStringLiteral("control character");
    QTest::newRow("folder ending in a dot") << QStringLiteral("/vol. 2./book.opf") << QStringLiteral("a dot");
    QTest::newRow("file ending in a dot") << QStringLiteral("/books/book.opf.") << QStringLiteral("a dot");
    QTest::newRow("file ending in a blank") << QStringLiteral("/books/book.opf ") << QStringLiteral("a blank");
}

void TestWine::pathProblem()
{
    QFETCH(QString, path);
    QFETCH(QString, problem);
    // Only the kind is set, so the answer can depend on nothing but that and the path.
    TCompilerCommand command;
    command.kind = TCompilerKind::Wine;
    const std::optional<QString> reason = PathProblemForCompiler(command, path);
    if (problem.isEmpty()) {
        QCOMPARE(reason, std::nullopt);
    } else {
        QVERIFY(reason);
        // The reason is complete as it stands, with the "ERROR: " that opens it, and it names what
        // is wrong in the path.
        QVERIFY2(reason->startsWith(QStringLiteral("ERROR: ")) && reason->contains(problem), qPrintable(*reason));
    }
    // A program for this system takes any path.
    command.kind = TCompilerKind::Direct;
    QCOMPARE(PathProblemForCompiler(command, path), std::nullopt);
}

// The rule above against the real thing: each path it refuses is one the Windows program cannot open, and the
// odd ones it lets through arrive.
void TestWine::pathProblem_matchesWhatWineCannotPass()
{
    RequireWine();
    // An empty answer means that Wine can run 64-bit programs now. Doing this first keeps the
    // setting up of the prefix out of the time allowed for the runs below.
    QCOMPARE(ReadySession(PeMachineAmd64), QString());
    const QString folder = Path(QStringLiteral("compiler/"));
    QVERIFY(!InstallWindowsStandin(QStringLiteral("ZEMBRIX_STANDIN_WIN64"), folder).isEmpty());
    // The first four are paths the rule refuses: a |, a folder ending in a dot, a file ending in a
    // blank, and a tab. The last two are odd but allowed, with a colon, a quote, a folder ending
    // in a blank, and letters beyond ASCII.
    const QStringList packages { QStringLiteral("a|b.opf"), QStringLiteral("vol. 2./book.opf"),
        QStringLiteral("book.opf "), QStringLiteral("tab\there.opf"), QStringLiteral("it's: a story.opf"),
        QStringLiteral("books /Bücher 日本語.opf") };
    for (const QString &relative : packages) {
        const QString package = Path(QStringLiteral("p/") + relative);
        QVERIFY(WriteValidPackage(package));
        // Built and run in spite of the rule, because the point is to see what the Windows program
        // makes of the path.
        const TCompilerCommand command = BuildCompilerCommand(folder, package);
        const TRun run = Run(command);
        QVERIFY(run.finished);
        QStringList lines;
        QVERIFY(ReadCompilerLog(CompilerLogPath(folder), lines));
        // Checks both directions at once: a refused path that would have worked fails here, and so
        // does an accepted one that does not.
        QCOMPARE(LogReportsSuccess(lines), !PathProblemForCompiler(command, package).has_value());
    }
}

// The same five packages, two of them broken, through the native stand-in and through the Windows one:
// the same outcomes and the same error logs, line for line (but for the time, and the separator the Windows
// program joins paths with).
void TestWine::fivePackages_sameResultsAsNative()
{
    RequireWine();
    QCOMPARE(ReadySession(PeMachineAmd64), QString());
    const QString nativeFolder = Path(QStringLiteral("native/"));
    // A blank in the compiler's folder, so the Windows program's own path is put to the test as
    // well as the package's.
    const QString windowsFolder = Path(QStringLiteral("Program Files/quarVEL/"));
    QVERIFY(QDir().mkpath(nativeFolder));
    QVERIFY(!InstallStandin(nativeFolder).isEmpty());
    QVERIFY(!InstallWindowsStandin(QStringLiteral("ZEMBRIX_STANDIN_WIN64"), windowsFolder).isEmpty());

    QStringList packages;
    for (const QString &name : { QStringLiteral("A Winter Journey"), QStringLiteral("Bücher und Briefe"),
             QStringLiteral("Harbour Lights"), QStringLiteral("Paper Moons"), QStringLiteral("The Last Ferry") })
        packages << Path(QStringLiteral("queue/") + name + QStringLiteral(".opf"));
    QVERIFY(WriteValidPackage(packages[0]));
    // The two faults differ, so two kinds of error log are compared and not the same one twice.
    QVERIFY(WriteBrokenPackage(packages[1], TPackageFault::MissingManifestItem));
    QVERIFY(WriteValidPackage(packages[2]));
    QVERIFY(WriteBrokenPackage(packages[3], TPackageFault::MalformedXml));
    QVERIFY(WriteValidPackage(packages[4]));

    // Compiles the whole queue with the compiler in `folder` and returns one flat list: a line
    // with exit code and outcome for each package, followed by the log's lines if it failed. Two
    // such lists can be compared directly.
    const auto compileAll = [&](const QString &folder, bool windows) {
        QStringList results;
        for (const QString &package : packages) {
            const TCompilerCommand command = BuildCompilerCommand(folder, package);
            const TRun run = Run(command);
            QStringList lines;
            // Ends with a single line that names the package. This cannot equal a full list, so
            // the comparison fails and shows where things went wrong.
            if (!run.finished || !ReadCompilerLog(CompilerLogPath(folder), lines))
                return QStringList { QStringLiteral("no log for ") + package };
            // This line holds the time and would differ between any two runs.
            lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("Started: ")); });
            // Done only for the Windows program: on this system a backslash is an ordinary
            // character, and replacing it in the native log could hide a real difference.
            if (windows)
                lines.replaceInStrings(QStringLiteral("\\"), QStringLiteral("/"));
            results << QStringLiteral("exit %1 %2")
                           .arg(run.exitCode)
                           .arg(LogReportsSuccess(lines) ? QStringLiteral("printed") : QStringLiteral("failed"));
            if (!LogReportsSuccess(lines))
                results << lines;
            // Otherwise a run that wrote no log could be judged by the log of the package before
            // it.
            QFile::remove(CompilerLogPath(folder));
        }
        return results;
    };
    const QStringList native = compileAll(nativeFolder, false);
    // Makes sure that the second round really goes through Wine, as comparing the native program
    // with itself would prove nothing.
    QCOMPARE(BuildCompilerCommand(windowsFolder, packages[0]).kind, TCompilerKind::Wine);
    const QStringList throughWine = compileAll(windowsFolder, true);
    QCOMPARE(throughWine, native);
    // Equal lists could also mean that everything failed in the same way, so the numbers are
    // checked too: two broken packages and three good ones.
    QCOMPARE(native.filter(QRegularExpression(QStringLiteral("^exit 1 failed$"))).size(), 2);
    QCOMPARE(native.filter(QRegularExpression(QStringLiteral("^exit 0 printed$"))).size(), 3);
}

// A crashing Windows program ends at once with the low 8 bits of its exception code and leaves no log, and
// no window opens for it even while the parent has a display (a crash dialog would wait for a click forever).
void TestWine::crash_endsWithoutAnyWindow()
{
    RequireWine();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xwininfo.isEmpty())
        QSKIP("needs Xvfb and xwininfo (scripts/deps/test-wine.list)");
    QCOMPARE(ReadySession(PeMachineAmd64), QString());

    // A display of our own, its number chosen by the server.
    QProcess server;
    server.setProgram(xvfb);
    // -displayfd 1 makes the server pick a free display and write its number to standard output
    // once it is ready, so no fixed number can clash with a display already in use.
    server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start();
    QVERIFY(server.waitForStarted());
    QString number;
    // The number may arrive in pieces and is complete only at the line break. The loop also ends
    // if nothing comes for 20 seconds or the server stops, which the check below reports.
    while (!number.contains(QLatin1Char('\n')) && server.waitForReadyRead(20000))
        number += QString::fromLatin1(server.readAllStandardOutput());
    QVERIFY2(!number.trimmed().isEmpty(), "Xvfb gave no display number");
    const QByteArray display = ':' + number.trimmed().toLatin1();
    // Lists the direct children of the root window, which is where a program's top-level windows
    // and dialogs appear.
    const auto windowsOnDisplay = [&] {
        QProcess query;
        query.start(xwininfo,
            { QStringLiteral("-root"), QStringLiteral("-children"), QStringLiteral("-display"),
                QString::fromLatin1(display) });
        query.waitForFinished();
        return QString::fromLocal8Bit(query.readAllStandardOutput());
    };
    // Taken before the crash, so that the same question afterwards can be read as the effect of
    // the crash alone.
    QVERIFY2(windowsOnDisplay().contains(QStringLiteral("0 children")), qPrintable(windowsOnDisplay()));

    const QString folder = Path(QStringLiteral("compiler/"));
    QVERIFY(!InstallWindowsStandin(QStringLiteral("ZEMBRIX_STANDIN_WIN64"), folder).isEmpty());
    const QString package = Path(QStringLiteral("book.opf"));
    QVERIFY(WriteValidPackage(package));
    {
        // initTestCase() took DISPLAY away, so it is set again here; otherwise no window could
        // have opened in any case and the test would prove nothing.
        const TScopedEnv parentDisplay("DISPLAY", display);
        const TScopedEnv crash("QUARVEL_CRASH", QByteArray("fault"));
        // Half the usual time: a crash ends at once, and only a dialog waiting for a click would
        // use up the minute.
        const TRun run = Run(BuildCompilerCommand(folder, package), 60000);
        QVERIFY2(run.finished, "the crash did not end: a dialog is waiting");
        // An exit code keeps only 8 bits on this system, so 0xc0000005 arrives as 5.
        QCOMPARE(run.exitCode, 0xc0000005 & 0xff);
    }
    QVERIFY(!QFileInfo::exists(CompilerLogPath(folder)));
    QVERIFY2(windowsOnDisplay().contains(QStringLiteral("0 children")), qPrintable(windowsOnDisplay()));
    // The server runs until it is told to stop, and waiting for it keeps QProcess from being
    // destroyed while it is still running.
    server.terminate();
    server.waitForFinished();
}

// What Wine printed and the exit code that arrived, against how the compiler's end is told.
void TestWine::wineEnd_tellsACrashByWinesWords_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("description"); // of the end, as the error log gives it

    // Used by several rows with different exit codes, to show that these words alone do not make a
    // crash.
    const QByteArray pageFault = "wine: Unhandled page fault at address 000000007B013D7E (thread 0024), starting "
                                 "debugger...\n";
    // The program's own output comes before Wine's line and must not get in the way. The exit code
    // 5 is the low byte of 0xC0000005, so words and code agree.
    QTest::newRow("access violation") << "quarVEL: working\n"_ba + pageFault << 5
                                      << u"quarVEL crashed with exception code 0xC0000005 and left no log."_s;
    // The same crash in Wine's longer wording, with the address that was read put in between and
    // CR LF at the end; the code told must be the same.
    QTest::newRow("access violation, with the address read")
        << "wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001574 (thread "
           "0024), starting debugger...\r\n"_ba
        << 5 << u"quarVEL crashed with exception code 0xC0000005 and left no log."_s;
    // Here the low byte is 0xFD, or 253, from 0xC00000FD.
    QTest::newRow("stack overflow")
        << "wine: Unhandled stack overflow at address 0000000140001574 (thread 0024), starting debugger...\n"_ba << 0xFD
        << u"quarVEL crashed with exception code 0xC00000FD and left no log."_s;
    // Wine has no words for this exception and prints its number, which is taken over as it is;
    // its low byte 0x63 matches the exit code.
    QTest::newRow("exception by number")
        << "wine: Unhandled exception 0xe06d7363 in thread 24 at address 000000007B012345 (thread 0024), starting "
           "debugger...\n"_ba
        << 0x63 << u"quarVEL crashed with exception code 0xE06D7363 and left no log."_s;
    // The first line belongs to another thread and another kind of crash. Exit code 5 fits the
    // page fault in the second line, so that is the one told.
    QTest::newRow("a child's crash, then its own")
        << "wine: Unhandled division by zero at address 0000000140001000 (thread 0030), starting debugger...\n"_ba
            + pageFault
        << 5 << u"quarVEL crashed with exception code 0xC0000005 and left no log."_s;
    // With no known code there is nothing to compare the 7 with, so the words themselves are
    // quoted, cut off before the thread number.
    QTest::newRow("words without a code")
        << "wine: Unhandled frobnication at address 0000000140001000 (thread 0024), starting debugger...\n"_ba << 7
        << u"quarVEL crashed (Unhandled frobnication at address 0000000140001000) and left no log."_s;
    // Not a crash of its own: an exit code that is not the crash's, success, or no word from Wine.
    QTest::newRow("exit code not the crash's")
        << pageFault << 1 << u"quarVEL ended with exit code 1 and left no log."_s;
    // A program that ended with 0 did its work, even if something it started crashed on the way.
    QTest::newRow("success") << pageFault << 0 << u"quarVEL ended with exit code 0 and left no log."_s;
    // The words and the exit code would fit, but the line lacks the "wine: " in front, so it may
    // be the program's own output.
    QTest::newRow("no word from Wine") << "Unhandled page fault\n"_ba << 5
                                       << u"quarVEL ended with exit code 5 and left no log."_s;
}

void TestWine::wineEnd_tellsACrashByWinesWords()
{
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(QString, description);
    TCompilerEnd end;
    // The end is handed over as a plain exit with code and output; turning it into a crash, where
    // the words call for it, is left to ReadWineEnd().
    end.kind = TCompilerEndKind::Exited;
    end.exitCode = exitCode;
    end.output = output;
    QCOMPARE(CompilerEndDescription(ReadWineEnd(end)), description);
}

// The real thing: the Windows stand-in's access violation through Wine is a crash in its error log.
void TestWine::crash_isReportedAsACrash()
{
    RequireWine();
    QCOMPARE(ReadySession(PeMachineAmd64), QString());
    const QString folder = Path(QStringLiteral("compiler/"));
    const QString program = Path(QStringLiteral("program/"));
    QVERIFY(!InstallWindowsStandin(QStringLiteral("ZEMBRIX_STANDIN_WIN64"), folder).isEmpty());
    QVERIFY(QDir().mkpath(program));
    const QString package = Path(QStringLiteral("book.opf"));
    QVERIFY(WriteValidPackage(package));
    // Lives until the end of the test, so it also covers the run that PrintPackage() starts
    // itself.
    const TScopedEnv crash("QUARVEL_CRASH", QByteArray("fault"));
    // Goes through the whole step for a package, not just the pieces tested above, and ends in the
    // error log that the user would open.
    const TPackageResult result = PrintPackage(folder, package, program);
    QCOMPARE(result.Outcome, TPackageOutcome::Failed);
    QFile log(result.ErrorLogPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(
        text.contains("ERROR: quarVEL crashed with exception code 0xC0000005 and left no log.\r\n"), text.constData());
    // Wine's own words have to be in the log too, since they hold the address, which the sentence
    // above leaves out.
    QVERIFY(text.contains("Unhandled page fault"));
}

// A 32-bit program: refused with the fix named when this Wine runs only 64-bit programs (as a plain Debian
// install has it), and compiled when it can run them.
void TestWine::thirtyTwoBitProgram_refusedOrRun()
{
    RequireWine();
    const QString folder = Path(QStringLiteral("compiler/"));
    if (InstallWindowsStandin(QStringLiteral("ZEMBRIX_STANDIN_WIN32"), folder).isEmpty())
        QSKIP("the 32-bit stand-in built with MinGW-w64 is missing");
    // The package does not exist yet. The machine type comes from the compiler's file, so the
    // command can be built without it.
    const TCompilerCommand command = BuildCompilerCommand(folder, Path(QStringLiteral("book.opf")));
    QCOMPARE(command.machine, quint16(PeMachineI386));
    QCOMPARE(PrepareCompilerRun(folder), std::nullopt); // only running something tells

    // The outcome depends on how Wine was installed, so either answer may be right; what follows
    // checks that the one given holds true.
    const QString refusal = ReadySession(command.machine);
    if (!refusal.isEmpty()) {
        // Written to the test's output, so that one can tell later which of the two cases this
        // machine has covered.
        qInfo("%s", qPrintable(refusal));
        QVERIFY2(refusal.contains(QStringLiteral("install the 32-bit Wine packages"), Qt::CaseInsensitive),
            qPrintable(refusal));
        QVERIFY(refusal.contains(QStringLiteral("32-bit Windows program")));
        return;
    }
    // The session has promised that 32-bit programs run, so now one has to compile a real package.
    QVERIFY(WriteValidPackage(Path(QStringLiteral("book.opf"))));
    const TRun run = Run(command);
    QVERIFY(run.finished);
    QStringList lines;
    QVERIFY(ReadCompilerLog(CompilerLogPath(folder), lines));
    QVERIFY(LogReportsSuccess(lines));
}

// A main() without a GUI, which fits the display variables being removed in initTestCase(); the
// core application it makes provides the event loop that the waits for signals rely on.
QTEST_GUILESS_MAIN(TestWine)
#include "tst_wine.moc"
