// zembrix-cli publish run as a user runs it: the real binary, the stand-in compiler as the compiler, real folders.
// Each exit status; the lines a run prints when nobody watches a terminal; the run report and the JUnit report
// against the error logs the run wrote.
#include "platform/FileLock.h"
#include "platform/SortedListModel.h"
#include "printrun/WindowsProgram.h"
#include "queue/QueueJournal.h"
#include "support/CliProcess.h"
#include "support/Packages.h"
#include "support/Standin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Starts the batch command as a child process and judges it by its exit status, its two output
// streams and the files it leaves on disk. Before a test function or data row runs, init makes a
// new temporary folder with a compiler in it, and cleanup deletes that folder, so a run doesn't
// meet the logs or locks of the run before. Tests usually fill books/ with WriteBooks, start the
// command through Run and compare the result with what they read from the folder themselves.
// Command lines name files relative to the temporary folder, while Path gives the same files as
// absolute paths for the checks.
class TestCliPublish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exitStatus_data();
    void exitStatus();
    void progressLines_oneLinePerFinishedPackageThenTheSummary();
    void quiet_printsOnlyTheSummary();
    void reports_matchTheErrorLogsWritten_data();
    void reports_matchTheErrorLogsWritten();
    void baseline_onlyNewFailuresFailTheRun();
    void failedByCause_groupsTheBooksOfOneCause();
    void windowsCompiler_runsThroughWineOrIsRefused_data();
    void windowsCompiler_runsThroughWineOrIsRefused();

private:
    // Absolute path inside the temporary folder. It needs m_dir, so it can be called only between
    // init and cleanup.
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    TCliRun Run(const QStringList &arguments, const QProcessEnvironment &environment);
    TCliRun Run(const QStringList &arguments) { return Run(arguments, m_environment); }
    /// Two packages that print and one that fails, in books/.
    void WriteBooks();
    /// The error log's first line that starts with the error marker, found here without the program's reader.
    static QString FirstMarkedLine(const QString &errorLog);
    /// The first marked line of the error log at `relative` with its book's file name and position masked, as the
    /// causes show it.
    QString MaskedFirstLine(const QString &relative) const;
    // Reads without text mode, so carriage returns stay in the result: FirstMarkedLine splits on
    // them. A file that can't be opened reads as an empty text, not as an error.
    static QString ReadText(const QString &path);

    // Owns the folder on disk: destroying or resetting it removes the folder with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The base environment of a run. Tests that need one more variable change a copy and hand that
    // to Run.
    QProcessEnvironment m_environment;
    QString m_compiler; // the compiler folder
};

// When a check fails here, Qt Test runs none of the test functions, so a build without the two
// programs gives one clear message instead of a failure per row.
void TestCliPublish::initTestCase()
{
    QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI names the batch command");
    QVERIFY2(!StandinPath().isEmpty(), "ZEMBRIX_STANDIN names the stand-in compiler");
}

// Qt Test calls this before every data row too, not just once per test function, and skips the row
// if a check here fails.
void TestCliPublish::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The folder's name has to stay "compiler": the tests pass that word as a relative path after
    // --compiler.
    m_compiler = Path(u"compiler"_s);
    QVERIFY(QDir().mkpath(m_compiler));
    QVERIFY(!InstallStandin(m_compiler).isEmpty());
    m_environment = CliEnvironment(Path(u"cache"_s));
}

void TestCliPublish::cleanup()
{
    // The locks and journals a test held were locals of its function, so they are already gone
    // when the folder is deleted.
    m_dir.reset();
}

TCliRun TestCliPublish::Run(const QStringList &arguments, const QProcessEnvironment &environment)
{
    // The temporary folder is the working directory of the child, which is what makes an argument
    // such as books or logs/ mean the same file as Path does.
    return RunCli(CliPath(), arguments, m_dir->path(), environment);
}

// Returns void because QVERIFY leaves a function with a plain return. The three file names differ,
// which gives Gamma's log the plain name gamma.err, and its missing spine is the fault that later
// checks look for as "<spine>".
void TestCliPublish::WriteBooks()
{
    QVERIFY(WriteValidPackage(Path(u"books/Alpha/alpha.opf"_s)));
    QVERIFY(WriteValidPackage(Path(u"books/Beta/beta.opf"_s)));
    QVERIFY(WriteBrokenPackage(Path(u"books/Gamma/gamma.opf"_s), TPackageFault::NoSpine));
}

QString TestCliPublish::FirstMarkedLine(const QString &errorLog)
{
    // Error logs end their lines with CR LF. With bare line feeds the text would stay in one
    // piece, and a marker after the first line would not be found.
    const QStringList lines = ReadText(errorLog).split(u"\r\n"_s);
    for (const QString &line : lines) {
        if (line.startsWith(u"ERROR: "_s))
            return line;
    }
    // A log without a marked line and a log that can't be read both give an empty text, so a
    // caller that compares two first lines should also make sure that there is one.
    return QString();
}

QString TestCliPublish::MaskedFirstLine(const QString &relative) const
{
    QString line = FirstMarkedLine(Path(relative));
    // For example, "ERROR: gamma.opf(12,5): text" becomes "ERROR: <path>(<n>): text". The file
    // name may hold letters, digits, underscores and dots; a name with a space or a hyphen doesn't
    // match, and the line would then stay as it is.
    line.replace(QRegularExpression(u"^ERROR: [\\w.]+\\(\\d+,\\d+\\): "_s), u"ERROR: <path>(<n>): "_s);
    return line;
}

QString TestCliPublish::ReadText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

// Status 0 stands for a run without a failed package, 1 for a run with one, 2 for a command line
// or an input file named on it that is refused, and 3 for a run that can't start with the folders
// or programs it finds. A new row with 2 or 3 is also checked for an empty standard output and no
// error logs.
void TestCliPublish::exitStatus_data()
{
    // The words are matched by exitStatus and must be spelled alike in both places: a text it
    // doesn't know prepares nothing, and the row runs with the plain books.
    QTest::addColumn<QString>("setup"); // what else the case needs
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // a text standard error must hold

    const QStringList publish { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s };
    // The expected text stops at the bracket because the elapsed time follows it and differs from
    // run to run.
    QTest::newRow("every package printed") << QString() << publish + QStringList { u"books/Alpha"_s, u"books/Beta"_s }
                                           << 0 << u"2 packages: 2 printed, 0 failed, 0 left ("_s;
    QTest::newRow("a failed printing") << QString() << publish + QStringList { u"books"_s } << 1
                                       << u"3 packages: 2 printed, 1 failed, 0 left ("_s;
    // The compiler folder serves as a folder that exists but holds no package. Finding nothing to
    // print is a success, unlike a path that doesn't exist, which gives 2.
    QTest::newRow("no package found") << QString() << publish + QStringList { u"compiler"_s } << 0
                                      << u"0 packages: 0 printed, 0 failed, 0 left ("_s;
    QTest::newRow("unknown option") << QString() << publish + QStringList { u"--fast"_s, u"books"_s } << 2 << u"fast"_s;
    QTest::newRow("jobs not a number") << QString() << publish + QStringList { u"--jobs"_s, u"many"_s, u"books"_s } << 2
                                       << u"--jobs: \"many\""_s;
    // Written with an equals sign so that -5 stays the value of the option and can't be read as an
    // option of its own.
    QTest::newRow("negative time limit") << QString() << publish + QStringList { u"--time-limit=-5"_s, u"books"_s } << 2
                                         << u"--time-limit: \"-5\""_s;
    QTest::newRow("option of another command")
        << QString() << QStringList { u"list"_s, u"--junit"_s, u"x.xml"_s, u"books"_s } << 2
        << u"--junit is not an option of list"_s;
    QTest::newRow("no such path") << QString() << publish + QStringList { u"books/Delta/delta.opf"_s } << 2
                                  << u"no such file or folder: books/Delta/delta.opf"_s;
    // The chapter must exist as a file for this message; a path that isn't there gets the message
    // of the row above.
    QTest::newRow("not a package") << QString() << publish + QStringList { u"books/Alpha/Text/chapter1.xhtml"_s } << 2
                                   << u"not a package file (.opf) or a folder: books/Alpha/Text/chapter1.xhtml"_s;
    QTest::newRow("nothing to publish") << QString() << publish << 2 << u"publish needs at least one PATH"_s;
    QTest::newRow("unknown command") << QString() << QStringList { u"print"_s, u"books"_s } << 2
                                     << u"unknown command \"print\""_s;
    QTest::newRow("unreadable settings") << QString()
                                         << publish + QStringList { u"--settings"_s, u"none.ini"_s, u"books"_s } << 2
                                         << u"--settings: no such file"_s;
    // Here books is given as the compiler folder too: it exists but has no compiler in it, so the
    // command line is well formed and the status is 3, not 2.
    QTest::newRow("no compiler") << QString()
                                 << QStringList { u"publish"_s, u"--compiler"_s, u"books"_s, u"--logs"_s, u"logs"_s,
                                        u"books"_s }
                                 << 3 << u"quarVEL could not be found in the folder"_s;
#ifndef Q_OS_WIN // Windows runs a Windows compiler itself: there is no Wine to miss
    QTest::newRow("Wine missing") << u"windows compiler"_s
                                  << QStringList { u"publish"_s, u"--compiler"_s, u"windows"_s, u"--wine"_s,
                                         u"/nowhere/wine"_s, u"--logs"_s, u"logs"_s, u"books"_s }
                                  << 3 << u"Windows program, and the Wine launcher given with --wine (/nowhere/wine)"_s;
#endif
    // The logs path lies below alpha.opf, which is a file, so no folder can be made there whatever
    // rights the user has.
    QTest::newRow("logs folder cannot be made") << QString()
                                                << QStringList { u"publish"_s, u"--compiler"_s, u"compiler"_s,
                                                       u"--logs"_s, u"books/Alpha/alpha.opf/logs"_s, u"books"_s }
                                                << 3 << u"cannot be written"_s;
    QTest::newRow("logs folder in use") << u"held journal"_s << publish + QStringList { u"books"_s } << 3
                                        << u"is in use by another run of Zembrix"_s;
    QTest::newRow("unfinished run") << u"left journal"_s << publish + QStringList { u"books"_s } << 3
                                    << u"Run the same command with --resume"_s;
    QTest::newRow("window's queue kept at its exit")
        << u"kept journal"_s << publish + QStringList { u"books"_s } << 3
        << u"the window was closed during a print run on the logs folder"_s;
    // A damaged journal doesn't stop the run. The status is 1 only because Gamma fails as usual;
    // the message about the journal comes on top.
    QTest::newRow("damaged journal put aside")
        << u"damaged journal"_s << publish + QStringList { u"books"_s } << 1 << u"could not be read; it was kept as "_s;
    QTest::newRow("compiler folder in use, no copy possible")
        << u"held compiler, no cache"_s << publish + QStringList { u"books"_s } << 3
        << u"is in use by another print run"_s;
    // The same lock as in the row before, but with a cache that can be written the run goes
    // through and gives the usual verdicts.
    QTest::newRow("compiler folder in use, a copy stands in")
        << u"held compiler"_s << publish + QStringList { u"books"_s } << 1
        << u"3 packages: 2 printed, 1 failed, 0 left ("_s;
    QTest::newRow("baseline not there") << QString()
                                        << publish + QStringList { u"--baseline"_s, u"last.json"_s, u"books"_s } << 2
                                        << u"--baseline: no such file"_s;
    QTest::newRow("baseline not a report")
        << QString() << publish + QStringList { u"--baseline"_s, u"books/Alpha/alpha.opf"_s, u"books"_s } << 2
        << u"is not a run report"_s;
    // The folder nowhere doesn't exist. The run is refused before it compiles, as the check for
    // missing error logs confirms, so no printing time is lost on a report that can't be saved.
    QTest::newRow("report cannot be written")
        << QString() << publish + QStringList { u"--report"_s, u"nowhere/run.json"_s, u"books"_s } << 2
        << u"--report"_s;
}

void TestCliPublish::exitStatus()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    WriteBooks();

    // Both are declared outside the branches because they must live until the command has ended.
    // Moved into their branch, they would be destroyed before Run, and the command would find the
    // folder free.
    std::unique_ptr<TQueueJournal> held;
    std::unique_ptr<TFileLock> heldCompiler;
    QProcessEnvironment environment = m_environment;
    // Matches both rows that begin with these words; the ending "no cache" then adds the second
    // obstacle.
    if (setup.startsWith(u"held compiler"_s)) {
        // Another run compiles in the compiler folder: its lock is held here.
        TFileLock::TOutcome outcome = TFileLock::TOutcome::Failed;
        heldCompiler = TFileLock::TryTake(Path(u"compiler/Zembrix.lock"_s), outcome);
        QVERIFY(heldCompiler);
        if (setup.endsWith(u"no cache"_s)) {
#ifdef Q_OS_WIN
            QSKIP(
                "No variable moves the batch command's cache on Windows, and blocking its own would touch the user's");
#endif
            // No copy of the compiler folder can be made: the cache folder is a file.
            QVERIFY(WriteBytes(Path(u"cache-file"_s), "x"));
            // No folder can be made below a plain file, so every attempt to create a cache there
            // fails. The change is made in the copy and doesn't touch m_environment.
            environment.insert(u"XDG_CACHE_HOME"_s, Path(u"cache-file"_s));
        }
    } else if (setup == u"kept journal"_s || setup == u"damaged journal"_s) {
        QVERIFY(QDir().mkpath(Path(u"logs"_s)));
        if (setup == u"kept journal"_s) {
            // The window, closed during a run, kept what was waiting for its next start.
            TSortedListModel queue;
            queue.Add(Path(u"books/Gamma/gamma.opf"_s));
            // Declared after the queue it is attached to, so it is destroyed first and doesn't
            // outlive the list. It ends with this block, before Run, so the command meets the
            // journal file and not a lock on it.
            TQueueJournal kept;
            QVERIFY(kept.Claim(Path(u"logs/Zembrix.queue"_s)));
            kept.Attach(&queue);
            kept.Keep();
        } else {
            // The same bytes are looked for again after the run, so a change here needs the same
            // change in that comparison.
            QVERIFY(WriteBytes(Path(u"logs/Zembrix.queue"_s), "not a journal\n"));
        }
    }
    if (setup == u"windows compiler"_s) {
        QVERIFY(WriteBytes(Path(u"windows/quarvel.exe"_s), TinyConsoleProgram(PeMachineAmd64, 0)));
    } else if (setup == u"held journal"_s) {
        // Another run holds the logs folder: the lock of its journal is held here.
        QVERIFY(QDir().mkpath(Path(u"logs"_s)));
        held = std::make_unique<TQueueJournal>();
        // Claimed but without a queue attached: for this row the claim alone has to turn the
        // command away.
        QVERIFY(held->Claim(Path(u"logs/Zembrix.queue"_s)));
    } else if (setup == u"left journal"_s) {
        // A run that was killed leaves its journal, with the packages it had not finished.
        QVERIFY(QDir().mkpath(Path(u"logs"_s)));
        TSortedListModel queue;
        queue.Add(Path(u"books/Gamma/gamma.opf"_s));
        TQueueJournal left;
        QVERIFY(left.Claim(Path(u"logs/Zembrix.queue"_s)));
        // The queue is filled first, then the journal is claimed, attached and written. This block
        // differs from the kept journal in calling Flush where that one calls Keep, and the
        // command answers the two differently: here it asks for --resume, there it speaks of the
        // closed window.
        left.Attach(&queue);
        left.Flush();
    }

    const TCliRun run = Run(arguments, environment);
    // The message carries the child's standard error, since the status alone wouldn't tell which
    // of its reasons the command had.
    QVERIFY2(run.exitCode == status,
        qPrintable(u"exit status %1, standard error:\n%2"_s.arg(run.exitCode).arg(QString::fromLocal8Bit(run.err))));
    QVERIFY2(QString::fromLocal8Bit(run.err).contains(said), run.err.constData());
    if (setup == u"damaged journal"_s) {
        // Nothing of the damaged journal is lost: it was moved aside as it was.
        QCOMPARE(ReadText(Path(u"logs/Zembrix.queue.damaged"_s)), u"not a journal\n"_s);
    }
    // A logs folder that was never made also lists as empty, so the check holds for refusals
    // before and after the folder is created.
    if (status == 2 || status == 3) {
        // A run that could not start compiled nothing and wrote no error log.
        QVERIFY(QDir(Path(u"logs"_s)).entryList({ u"*.err"_s }).isEmpty());
        QVERIFY(run.out.isEmpty());
    }
}

void TestCliPublish::progressLines_oneLinePerFinishedPackageThenTheSummary()
{
    WriteBooks();
    const TCliRun run = Run({ u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"books"_s });
    QCOMPARE(run.exitCode, 1);
    // Progress and summary go to standard error; standard output stays empty even in a run with a
    // failure.
    QVERIFY(run.out.isEmpty());
    const QStringList lines = run.ErrLines();
    // Three packages and the summary. The check also guards the indexes below, because QCOMPARE
    // leaves the function when it fails.
    QCOMPARE(lines.size(), 4);
    // In the queue's order, each line as a CI log keeps it.
    const auto book
        = [this](const QString &relative) { return QDir::toNativeSeparators(Path(u"books/"_s + relative)); };
    // Matches for example "ok /tmp/x/books/Alpha/alpha.opf (0.3 s)" and captures the path. A line
    // of another form captures nothing, and the comparison with the path then fails.
    const QRegularExpression ok(u"^ok (.+) \\(\\d+\\.\\d s\\)$"_s);
    QCOMPARE(ok.match(lines[0]).captured(1), book(u"Alpha/alpha.opf"_s));
    QCOMPARE(ok.match(lines[1]).captured(1), book(u"Beta/beta.opf"_s));
    const QString errorLog = QDir::toNativeSeparators(Path(u"logs/gamma.err"_s));
    QVERIFY(QFile::exists(errorLog));
    // The three texts go into one call of arg, which replaces them in a single pass, so a percent
    // sign in a path or message isn't taken for a place marker.
    QCOMPARE(lines[2], u"FAILED %1 -> %2: %3"_s.arg(book(u"Gamma/gamma.opf"_s), errorLog, FirstMarkedLine(errorLog)));
    // FirstMarkedLine gives an empty text when it finds no marker, and the comparison above could
    // then pass with no error shown at all.
    QVERIFY(lines[2].contains(u"ERROR: "_s));
    QVERIFY2(QRegularExpression(u"^3 packages: 2 printed, 1 failed, 0 left \\(\\d\\d:\\d\\d:\\d\\d\\)$"_s)
                 .match(lines[3])
                 .hasMatch(),
        qPrintable(lines[3]));
}

void TestCliPublish::quiet_printsOnlyTheSummary()
{
    WriteBooks();
    const TCliRun run
        = Run({ u"publish"_s, u"--quiet"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"books"_s });
    QCOMPARE(run.exitCode, 1);
    // One line in all: --quiet drops the FAILED line as well as the ok lines, but the exit status
    // still tells of the failure.
    QCOMPARE(run.ErrLines().size(), 1);
    QVERIFY(run.ErrLines().first().startsWith(u"3 packages: 2 printed, 1 failed, 0 left ("_s));
}

void TestCliPublish::reports_matchTheErrorLogsWritten_data()
{
    // The text is split at the equals sign: QUARVEL_CRASH=1 sets the variable QUARVEL_CRASH to 1.
    // The first and last parts are taken, so a value can't contain another equals sign.
    QTest::addColumn<QByteArray>("fault"); // a stand-in switch NAME=VALUE for every package, or empty
    QTest::addColumn<int>("printed");
    QTest::addColumn<bool>("cut"); // the failures' error logs are too long for JUnit and are cut
    QTest::newRow("the compiler's own verdicts") << QByteArray() << 2 << false;
#ifdef Q_OS_WIN
    // abort() is an exit with code 3 on Windows: a crash there is an unhandled exception.
    QTest::newRow("a compiler that crashes") << QByteArray("QUARVEL_CRASH=fault") << 0 << false;
#else
    // The switch acts on every package, so the two good books fail too: 0 printed and 3 failed.
    QTest::newRow("a compiler that crashes") << QByteArray("QUARVEL_CRASH=1") << 0 << false;
#endif
    QTest::newRow("error logs beyond 64 KB") << QByteArray("QUARVEL_HUGE_LOG=300000") << 2 << true;
}

void TestCliPublish::reports_matchTheErrorLogsWritten()
{
    QFETCH(QByteArray, fault);
    QFETCH(int, printed);
    QFETCH(bool, cut);
    WriteBooks();
    QProcessEnvironment environment = m_environment;
    if (!fault.isEmpty())
        environment.insert(QString::fromLatin1(fault.split('=').first()), QString::fromLatin1(fault.split('=').last()));
    // Two jobs may finish the packages in another order than they were queued; the report is still
    // expected in the order of the list.
    const TCliRun run = Run({ u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"--jobs"_s, u"2"_s,
                                u"--report"_s, u"run.json"_s, u"--junit"_s, u"run.xml"_s, u"books"_s },
        environment);
    QCOMPARE(run.exitCode, 1);
    // 1 when the compiler gives its own verdicts, 3 when it crashes on every book. At least Gamma
    // fails in each row, hence the fixed exit status above.
    const int failed = 3 - printed;

    // The run report, read as any JSON reader would.
    QFile reportFile(Path(u"run.json"_s));
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    // Text that isn't valid JSON gives an empty object here, which the check of the format name
    // then catches.
    const QJsonObject report = QJsonDocument::fromJson(reportFile.readAll()).object();
    QCOMPARE(report.value(u"format"_s).toString(), u"zembrix-run-report"_s);
    QCOMPARE(report.value(u"version"_s).toInt(), 1);
    const QJsonObject about = report.value(u"run"_s).toObject();
    QCOMPARE(about.value(u"complete"_s).toBool(), true);
    QCOMPARE(about.value(u"jobs"_s).toInt(), 2);
    // The report writes folders with a closing separator and in the system's own style, so the
    // expected path gets both.
    QCOMPARE(about.value(u"compiler"_s).toString(), QDir::toNativeSeparators(m_compiler + u"/"_s));
    QCOMPARE(about.value(u"logs"_s).toString(), QDir::toNativeSeparators(Path(u"logs/"_s)));
    // isNull is true only for a key that is there with the value null. A key that is left out
    // counts as undefined and fails, so this and the like checks below also require the key to be
    // written.
    QVERIFY(about.value(u"shard"_s).isNull());
    const QDateTime started = QDateTime::fromString(about.value(u"started"_s).toString(), Qt::ISODateWithMs);
    const QDateTime ended = QDateTime::fromString(about.value(u"ended"_s).toString(), Qt::ISODateWithMs);
    QVERIFY(started.isValid() && ended.isValid() && started <= ended);
    QVERIFY(about.value(u"started"_s).toString().endsWith(u'Z'));

    // One record per package, in the order list gives them.
    const TCliRun list = Run({ u"list"_s, u"books"_s });
    const QJsonArray packages = report.value(u"packages"_s).toArray();
    QCOMPARE(packages.size(), 3);
    QStringList paths;
    // Lets the JUnit part below find a package's record from its path. That part relies on paths
    // keeping the order of the report.
    QHash<QString, QJsonObject> byPath;
    for (const QJsonValue &value : packages) {
        const QJsonObject package = value.toObject();
        paths << package.value(u"path"_s).toString();
        byPath.insert(paths.last(), package);
        QVERIFY(package.value(u"seconds"_s).toDouble() >= 0);
        const QString outcome = package.value(u"outcome"_s).toString();
        if (outcome == u"printed"_s) {
            QCOMPARE(package.value(u"exitCode"_s).toInt(), 0);
            QVERIFY(package.value(u"errorLog"_s).isNull() && package.value(u"firstError"_s).isNull());
            continue;
        }
        QCOMPARE(outcome, u"failed"_s);
        const QString errorLog = package.value(u"errorLog"_s).toString();
        QVERIFY2(QFile::exists(errorLog), qPrintable(errorLog));
        // The entry is the log's file name without its ending: gamma for gamma.err.
        QCOMPARE(package.value(u"entry"_s).toString() + u".err"_s, QFileInfo(errorLog).fileName());
        QCOMPARE(package.value(u"firstError"_s).toString(), FirstMarkedLine(errorLog));
        if (fault.startsWith("QUARVEL_CRASH")) {
#ifdef Q_OS_WIN
            // A crash on Windows ends the process with the exception's code as its exit code; no signals.
            QCOMPARE(package.value(u"exitCode"_s).toVariant().toLongLong(), qint64(0xC0000005u));
            QVERIFY(package.value(u"signal"_s).isNull());
            QVERIFY(package.value(u"firstError"_s)
                        .toString()
                        .startsWith(u"ERROR: quarVEL crashed with exception code 0xC0000005"_s));
            continue;
#endif
            // Ended by a signal: no exit code, the signal's number, and the error log Zembrix wrote itself.
            QVERIFY(package.value(u"exitCode"_s).isNull());
            // Signal 6 is SIGABRT, which abort() raises.
            QCOMPARE(package.value(u"signal"_s).toInt(), 6);
            QVERIFY(package.value(u"firstError"_s).toString().startsWith(u"ERROR: quarVEL was ended by signal 6"_s));
        } else {
            QCOMPARE(package.value(u"exitCode"_s).toInt(), 1);
            QVERIFY(package.value(u"signal"_s).isNull());
        }
    }
    // Checks packages, their order and the spelling of their paths in one step against a separate
    // run of list.
    QCOMPARE(paths, list.OutLines());
    const QJsonObject counts = report.value(u"counts"_s).toObject();
    QCOMPARE(counts.value(u"total"_s).toInt(), 3);
    QCOMPARE(counts.value(u"printed"_s).toInt(), printed);
    QCOMPARE(counts.value(u"failed"_s).toInt(), failed);
    QCOMPARE(counts.value(u"stopped"_s).toInt() + counts.value(u"notRun"_s).toInt(), 0);

    // The JUnit report: counts that add up, one test case per package, a failure per failed printing holding its
    // first error line and its error log.
    QFile junitFile(Path(u"run.xml"_s));
    QVERIFY(junitFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&junitFile);
    int cases = 0;
    int failures = 0;
    // The loop also ends when the XML is malformed, since atEnd is true after an error; that is
    // why hasError is asked after it.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        // The root and the one suite inside it carry the same totals. Crashed packages count as
        // failures, so errors stays 0 in every row.
        if (xml.name() == u"testsuites"_s || xml.name() == u"testsuite"_s) {
            QCOMPARE(attributes.value(u"tests"_s).toInt(), 3);
            QCOMPARE(attributes.value(u"failures"_s).toInt(), failed);
            QCOMPARE(attributes.value(u"errors"_s).toInt(), 0);
            QCOMPARE(attributes.value(u"skipped"_s).toInt(), 0);
        } else if (xml.name() == u"testcase"_s) {
            // Named by the path below the PATH given ("books"), in the class of its folder: alike on every runner.
            const QString name = byPath.value(paths.at(cases)).value(u"name"_s).toString();
            // The length of the books folder with its closing slash is cut off:
            // ".../books/Alpha/alpha.opf" leaves "Alpha/alpha.opf". The separators are turned
            // first because the report holds native paths and names use slashes.
            QCOMPARE(name, QDir::fromNativeSeparators(paths.at(cases)).mid(Path(u"books/"_s).size()));
            QCOMPARE(attributes.value(u"name"_s).toString(), name);
            // The part before the first slash, Alpha for "Alpha/alpha.opf".
            QCOMPARE(attributes.value(u"classname"_s).toString(), name.section(u'/', 0, 0));
            ++cases;
        } else if (xml.name() == u"failure"_s) {
            // A failure element lies inside its test case, which has already been counted, so the
            // record it belongs to is at cases - 1.
            const QJsonObject package = byPath.value(paths.at(cases - 1));
            QCOMPARE(attributes.value(u"message"_s).toString(), package.value(u"firstError"_s).toString());
            QCOMPARE(attributes.value(u"type"_s).toString(), u"failed printing"_s);
            const QString body = xml.readElementText();
            QString log = ReadText(package.value(u"errorLog"_s).toString());
            // An XML reader turns CR LF into a single line feed, so the log read from disk needs
            // the same change before the two can be compared.
            log.replace(u"\r\n"_s, u"\n"_s);
            if (cut) {
                // Cut to the default bound, which keeps a thousand failures well under 30 MB.
                QVERIFY(log.size() > 64 * 1024);
                QVERIFY(body.toUtf8().size() <= 16 * 1024);
                // Searched from the end, because the note closes the text. A position above 0
                // means that some of the log is left in front of it.
                const qsizetype note = body.lastIndexOf(u"[Zembrix: this error log holds"_s);
                QVERIFY(note > 0);
                // Whole lines of the log's beginning, then the note.
                QVERIFY(log.startsWith(body.left(note)));
                QVERIFY(body.left(note).endsWith(u'\n'));
            } else {
                QCOMPARE(body, log);
            }
            ++failures;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(cases, 3);
    QCOMPARE(failures, failed);
    // Both reports were written to this folder, so a temporary file left over from writing them
    // would show here. Folders below it aren't searched.
    QVERIFY(QDir(m_dir->path()).entryList({ u"*.tmp-*"_s }).isEmpty());
}

void TestCliPublish::baseline_onlyNewFailuresFailTheRun()
{
    WriteBooks();
    const QStringList publish { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s };
    // Without a baseline the failure of Gamma gives status 1. The report written here is what the
    // runs below compare with.
    const TCliRun first = Run(publish + QStringList { u"--report"_s, u"night.json"_s, u"books"_s });
    QCOMPARE(first.exitCode, 1);

    // The same failure the next night: known, and the night is green.
    const TCliRun same = Run(publish + QStringList { u"--baseline"_s, u"night.json"_s, u"books"_s });
    QVERIFY2(same.exitCode == 0, same.err.constData());
    QVERIFY2(same.ErrLines().last().startsWith(u"3 packages: 2 printed, 1 failed: 0 new, 1 known; 0 fixed; 0 left ("_s),
        same.err.constData());

    // The catalogue checked out in another workspace: the baseline still knows its packages, by their names.
    QVERIFY(QDir().mkpath(Path(u"workspace-2"_s)));
    // rename doesn't make the target's parent folder, so workspace-2 has to exist first.
    QVERIFY(QDir().rename(Path(u"books"_s), Path(u"workspace-2/books"_s)));
    // The absolute paths now differ from those in the report, but the name below the given PATH is
    // still Gamma/gamma.opf, and that is what is matched.
    const TCliRun moved = Run(publish + QStringList { u"--baseline"_s, u"night.json"_s, u"workspace-2/books"_s });
    QVERIFY2(moved.exitCode == 0, moved.err.constData());
    QVERIFY2(moved.ErrLines().last().contains(u"1 failed: 0 new, 1 known; 0 fixed;"_s), moved.err.constData());
    // Moved back because the changes below are written to books/ and the next run is given that
    // path.
    QVERIFY(QDir().rename(Path(u"workspace-2/books"_s), Path(u"books"_s)));

    // Gamma mended, Beta broken: one new failure, one fixed; the report this run replaces is its baseline.
    QVERIFY(WriteValidPackage(Path(u"books/Gamma/gamma.opf"_s)));
    QVERIFY(WriteBrokenPackage(Path(u"books/Beta/beta.opf"_s), TPackageFault::NoMetadata));
    // One file is both baseline and new report, so it has to be read before it is replaced. The
    // count of one new failure shows this: compared with its own result, Beta would be known.
    const TCliRun next = Run(publish
        + QStringList { u"--baseline"_s, u"night.json"_s, u"--report"_s, u"night.json"_s, u"--junit"_s, u"night.xml"_s,
            u"books"_s });
    QCOMPARE(next.exitCode, 1);
    QVERIFY2(next.ErrLines().last().startsWith(u"3 packages: 2 printed, 1 failed: 1 new, 0 known; 1 fixed; 0 left ("_s),
        next.err.constData());
    QFile reportFile(Path(u"night.json"_s));
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(reportFile.readAll()).object();
    const QJsonObject baseline = report.value(u"baseline"_s).toObject();
    QCOMPARE(baseline.value(u"report"_s).toString(), QDir::toNativeSeparators(Path(u"night.json"_s)));
    QCOMPARE(baseline.value(u"new"_s).toInt(), 1);
    QCOMPARE(baseline.value(u"known"_s).toInt(), 0);
    QCOMPARE(baseline.value(u"fixed"_s).toInt(), 1);
    QStringList statuses;
    // toString falls back to "-" where the value isn't a text. Alpha printed in both runs and has
    // no baseline status, so it shows as "Alpha/alpha.opf -".
    for (const QJsonValue &record : report.value(u"packages"_s).toArray())
        statuses << record.toObject().value(u"name"_s).toString() + u" "_s
                + record.toObject().value(u"baseline"_s).toString(u"-"_s);
    QCOMPARE(statuses, (QStringList { u"Alpha/alpha.opf -"_s, u"Beta/beta.opf new"_s, u"Gamma/gamma.opf fixed"_s }));
}

void TestCliPublish::failedByCause_groupsTheBooksOfOneCause()
{
    // Three books without a spine (two of one file name), one that is no XML; two that print.
    WriteBooks();
    // This book and the next share the file name content.opf, so their logs would collide under
    // the plain name. The second gets its folder added, as the entry "content (Epsilon)" shows
    // further down.
    QVERIFY(WriteBrokenPackage(Path(u"books/Delta/OEBPS/content.opf"_s), TPackageFault::NoSpine));
    QVERIFY(WriteBrokenPackage(Path(u"books/Epsilon/OEBPS/content.opf"_s), TPackageFault::NoSpine));
    QVERIFY(WriteBrokenPackage(Path(u"books/Zeta/zeta.opf"_s), TPackageFault::MalformedXml));
    const TCliRun run = Run({ u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"--report"_s,
        u"run.json"_s, u"books"_s });
    QCOMPARE(run.exitCode, 1);
    const QString spine = MaskedFirstLine(u"logs/gamma.err"_s);
    // Makes sure that the expected cause is a real message. An empty line here would weaken the
    // comparisons that use it below.
    QVERIFY2(spine.contains(u"<spine>"_s), qPrintable(spine));

    const auto book
        = [this](const QString &relative) { return QDir::toNativeSeparators(Path(u"books/"_s + relative)); };
    // Works from the logs folder of the run before, without compiling again. Listing failures is a
    // success for this command, so the status is 0.
    const TCliRun byCause = Run({ u"failed"_s, u"--logs"_s, u"logs"_s, u"--by-cause"_s });
    QCOMPARE(byCause.exitCode, 0);
    const QStringList lines = byCause.OutLines();
    // A heading and three books, an empty line, then a heading and one book: 4 + 1 + 2.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[0], u"3 failed: "_s + spine);
    // A tab parts the entry from the path. The three books fall into one group although their file
    // names and positions differ, because the cause is masked.
    QCOMPARE(lines.mid(1, 3),
        (QStringList { u"    content\t"_s + book(u"Delta/OEBPS/content.opf"_s),
            u"    content (Epsilon)\t"_s + book(u"Epsilon/OEBPS/content.opf"_s),
            u"    gamma\t"_s + book(u"Gamma/gamma.opf"_s) }));
    QCOMPARE(lines[4], QString());
    // Only the masked beginning is fixed, not the wording of the message about malformed XML.
    QVERIFY2(lines[5].startsWith(u"1 failed: ERROR: <path>(<n>): "_s), qPrintable(lines[5]));
    QCOMPARE(lines[6], u"    zeta\t"_s + book(u"Zeta/zeta.opf"_s));

    // The same groups as JSON, and in the run's report.
    const TCliRun json = Run({ u"failed"_s, u"--logs"_s, u"logs"_s, u"--by-cause"_s, u"--json"_s });
    QCOMPARE(json.exitCode, 0);
    const QJsonArray causes = QJsonDocument::fromJson(json.out).object().value(u"causes"_s).toArray();
    QCOMPARE(causes.size(), 2);
    QCOMPARE(causes[0].toObject().value(u"cause"_s).toString(), spine);
    QCOMPARE(causes[0].toObject().value(u"count"_s).toInt(), 3);
    QCOMPARE(causes[0].toObject().value(u"entries"_s).toArray().at(1).toString(), u"content (Epsilon)"_s);
    QFile reportFile(Path(u"run.json"_s));
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    const QJsonArray reportCauses = QJsonDocument::fromJson(reportFile.readAll()).object().value(u"causes"_s).toArray();
    QCOMPARE(reportCauses.size(), 2);
    // The run report must mask the line in the same way as the failed command does, so that a
    // cause can be matched between the two.
    QCOMPARE(reportCauses[0].toObject().value(u"cause"_s).toString(), spine);
    QCOMPARE(reportCauses[0].toObject().value(u"packages"_s).toArray().toVariantList(),
        (QVariantList {
            book(u"Delta/OEBPS/content.opf"_s), book(u"Epsilon/OEBPS/content.opf"_s), book(u"Gamma/gamma.opf"_s) }));
}

void TestCliPublish::windowsCompiler_runsThroughWineOrIsRefused_data()
{
    QTest::addColumn<QString>("standin"); // the environment variable naming the stand-in built for Windows
    QTest::newRow("64-bit") << u"ZEMBRIX_STANDIN_WIN64"_s;
    QTest::newRow("32-bit") << u"ZEMBRIX_STANDIN_WIN32"_s;
}

void TestCliPublish::windowsCompiler_runsThroughWineOrIsRefused()
{
    QFETCH(QString, standin);
    // An unset variable gives an empty path, which doesn't exist, so the row is skipped rather
    // than failed.
    const QString program = qEnvironmentVariable(standin.toLatin1().constData());
    if (QStandardPaths::findExecutable(u"wine"_s).isEmpty() || !QFile::exists(program))
        QSKIP("needs Wine and the stand-in built with MinGW-w64 (scripts/deps/test-wine.list)");
    WriteBooks();
    QVERIFY(QDir().mkpath(Path(u"windows"_s)));
    // Copied under the name quarvel.exe, whatever the build called it, into a folder apart from
    // the compiler that init installed.
    QVERIFY(QFile::copy(program, Path(u"windows/quarvel.exe"_s)));
    QProcessEnvironment environment = m_environment;
    // The build's shared prefix, so that only the first test run pays for making it.
    const QString prefix = qEnvironmentVariable("ZEMBRIX_TEST_WINEPREFIX");
    if (!prefix.isEmpty())
        environment.insert(u"WINEPREFIX"_s, prefix);
    // No --wine is given, so the command has to find the launcher by itself; the check above made
    // sure that there is one on the search path.
    const TCliRun run
        = Run({ u"publish"_s, u"--compiler"_s, u"windows"_s, u"--logs"_s, u"logs"_s, u"books"_s }, environment);
    const QString err = QString::fromLocal8Bit(run.err);
    // Accepted only for the 32-bit row and with a message that names what is missing. A 64-bit
    // compiler that is refused fails the test.
    if (run.exitCode == 3) {
        // A Wine without 32-bit support refuses a 32-bit compiler before the first package, naming the fix.
        QVERIFY2(standin.endsWith(u"WIN32"_s) && err.contains(u"32-bit"_s) && err.contains(u"wine32"_s), run.err);
        QVERIFY(QDir(Path(u"logs"_s)).entryList({ u"*.err"_s }).isEmpty());
        return;
    }
    // Through Wine the same verdicts as the compiler built for this system.
    QVERIFY2(run.exitCode == 1, run.err.constData());
    QVERIFY2(run.ErrLines().last().startsWith(u"3 packages: 2 printed, 1 failed, 0 left ("_s), run.err.constData());
    QVERIFY(FirstMarkedLine(Path(u"logs/gamma.err"_s)).contains(u"<spine>"_s));
}

// Runs with a QCoreApplication, so the test needs no display. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliPublish)
#include "tst_clipublish.moc"
