// zembrix-cli publish --changed as a user runs it: the real binary, the stand-in compiler, real folders. What is
// skipped and what is compiled again across runs, the counts in the summary and the reports, --explain, forget and
// --all, a damaged ledger, a run killed in the middle.
#include "support/CliProcess.h"
#include "support/Packages.h"
#include "support/Standin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

// Qt Test calls init and cleanup around each test, so each starts with a new folder and no ledger.
// Within a test the runs share the "logs" folder, so what one run records decides what the next
// one skips; the order of the Publish calls therefore matters.
class TestCliChanged : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changed_skipsWhatPrintedAndCompilesWhatChanged();
    void forgetAndAll_compileAgain();
    void damagedLedger_isKeptAsideAndEverythingCompiled();
    void killedRun_compilesWhatWasInHandAgain();
    void explainAndAll_needChanged();

private:
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    // The temporary folder is the working directory, so relative arguments such as "books" and
    // "logs" resolve inside it.
    TCliRun Run(const QStringList &arguments) { return RunCli(CliPath(), arguments, m_dir->path(), m_environment); }
    TCliRun Publish(const QStringList &extra)
    {
        return Run(QStringList { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s } + extra
            + QStringList { u"books"_s });
    }
    static QJsonObject ReadJson(const QString &path);
    // The summary and the --explain lines are looked for on standard error, not on standard
    // output.
    static QString Said(const TCliRun &run) { return QString::fromLocal8Bit(run.err); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_environment;
};

void TestCliChanged::initTestCase()
{
    // A failure here makes Qt Test skip all the tests, rather than let each one fail for want of a
    // program.
    QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI names the batch command");
    QVERIFY2(!StandinPath().isEmpty(), "ZEMBRIX_STANDIN names the stand-in compiler");
}

void TestCliChanged::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(Path(u"compiler"_s)));
    QVERIFY(!InstallStandin(Path(u"compiler"_s)).isEmpty());
    m_environment = CliEnvironment(Path(u"cache"_s));
    QVERIFY(WriteValidPackage(Path(u"books/Alpha/alpha.opf"_s)));
    QVERIFY(WriteValidPackage(Path(u"books/Beta/beta.opf"_s)));
    // Gamma fails in every run that compiles it, which is why runs that otherwise go well are
    // expected to exit with 1.
    QVERIFY(WriteBrokenPackage(Path(u"books/Gamma/gamma.opf"_s), TPackageFault::NoSpine));
}

void TestCliChanged::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with its ledger, logs and packages.
    m_dir.reset();
}

QJsonObject TestCliChanged::ReadJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON gives an empty object, as an unreadable file does, so callers see missing
    // values instead of an error.
    return QJsonDocument::fromJson(file.readAll()).object();
}

void TestCliChanged::changed_skipsWhatPrintedAndCompilesWhatChanged()
{
    const QStringList reports { u"--changed"_s, u"--report"_s, u"run.json"_s, u"--junit"_s, u"run.xml"_s };
    TCliRun run = Publish(reports);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(Said(run).contains(u"3 packages: 2 printed, 1 failed, 0 unchanged, 0 left ("_s), run.err);

    // Nothing changed: the two that printed are skipped; the failed one is compiled again.
    run = Publish(reports + QStringList { u"--explain"_s });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(Said(run).contains(u"3 packages: 0 printed, 1 failed, 2 unchanged, 0 left ("_s), run.err);
    const QString gamma = QDir::toNativeSeparators(Path(u"books/Gamma/gamma.opf"_s));
    QVERIFY2(Said(run).contains(u"compiling %1: it failed the last time"_s.arg(gamma)), run.err);
    // Only packages about to be compiled are explained, so a skipped one must not appear.
    QVERIFY(!Said(run).contains(u"compiling %1"_s.arg(QDir::toNativeSeparators(Path(u"books/Alpha/alpha.opf"_s)))));

    const QJsonObject report = ReadJson(Path(u"run.json"_s));
    // This count also proves that the report was read: a missing key would read as 0, which the
    // next check alone would accept.
    QCOMPARE(report.value(u"counts"_s).toObject().value(u"unchanged"_s).toInt(), 2);
    QCOMPARE(report.value(u"counts"_s).toObject().value(u"printed"_s).toInt(), 0);
    QStringList outcomes;
    for (const QJsonValue &package : report.value(u"packages"_s).toArray())
        outcomes << package.toObject().value(u"outcome"_s).toString();
    // Skipped packages keep their place in the report: Alpha and Beta are unchanged, Gamma failed.
    QCOMPARE(outcomes, (QStringList { u"unchanged"_s, u"unchanged"_s, u"failed"_s }));
    QFile junit(Path(u"run.xml"_s));
    QVERIFY(junit.open(QIODevice::ReadOnly));
    const QByteArray xml = junit.readAll();
    QVERIFY(xml.contains("skipped=\"2\""));
    QVERIFY(xml.contains("<skipped message=\"unchanged\"/>"));

    // merge carries "unchanged" through.
    run = Run({ u"merge"_s, u"--into"_s, u"merged"_s, u"run.json"_s });
    // These are the counts of the second run, because it wrote run.json last.
    QVERIFY2(Said(run).contains(u"3 packages: 0 printed, 1 failed, 2 unchanged, 0 left"_s), run.err);
    QCOMPARE(
        ReadJson(Path(u"merged/zembrix-report.json"_s)).value(u"counts"_s).toObject().value(u"unchanged"_s).toInt(), 2);

    // A chapter of one book changed: that book alone is compiled, and --explain names the file.
    QFile chapter(Path(u"books/Alpha/Text/chapter1.xhtml"_s));
    // An XML comment appended at the end alters the file's content but leaves the chapter
    // well-formed, so Alpha still prints.
    QVERIFY(chapter.open(QIODevice::Append));
    QVERIFY(chapter.write("<!-- edited -->\n") > 0);
    // Closing flushes the buffered write; the next run is another process and sees only what has
    // reached the file.
    chapter.close();
    run = Publish({ u"--changed"_s, u"--explain"_s });
    QVERIFY2(Said(run).contains(u"3 packages: 1 printed, 1 failed, 1 unchanged, 0 left ("_s), run.err);
    QVERIFY2(Said(run).contains(u"chapter1.xhtml changed"_s), run.err);
}

void TestCliChanged::forgetAndAll_compileAgain()
{
    QCOMPARE(Publish({ u"--changed"_s }).exitCode, 1);
    TCliRun run = Run({ u"forget"_s, u"--logs"_s, u"logs"_s, u"books/Alpha/alpha.opf"_s });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(Said(run).contains(u"forgot 1 packages"_s), run.err);
    run = Publish({ u"--changed"_s });
    // Alpha was forgotten and prints again, Gamma is retried because it failed, and Beta alone is
    // still skipped.
    QVERIFY2(Said(run).contains(u"3 packages: 1 printed, 1 failed, 1 unchanged, 0 left ("_s), run.err);

    run = Publish({ u"--changed"_s, u"--all"_s });
    // Alpha and Beta are both on record as printed by now, so without --all this run would count 2
    // unchanged.
    QVERIFY2(Said(run).contains(u"3 packages: 2 printed, 1 failed, 0 unchanged, 0 left ("_s), run.err);

    // With no package named, forget drops every record, so the next run has nothing to skip.
    run = Run({ u"forget"_s, u"--logs"_s, u"logs"_s });
    QCOMPARE(run.exitCode, 0);
    run = Publish({ u"--changed"_s });
    QVERIFY2(Said(run).contains(u"3 packages: 2 printed, 1 failed, 0 unchanged, 0 left ("_s), run.err);
    // A plain run neither skips nor says "unchanged".
    run = Publish({});
    // The summary has no "unchanged" count at all here: "1 failed" is followed directly by "0
    // left".
    QVERIFY2(Said(run).contains(u"3 packages: 2 printed, 1 failed, 0 left ("_s), run.err);
}

void TestCliChanged::damagedLedger_isKeptAsideAndEverythingCompiled()
{
    QCOMPARE(Publish({ u"--changed"_s }).exitCode, 1);
    QFile ledger(Path(u"logs/Zembrix.ledger"_s));
    QVERIFY(ledger.open(QIODevice::Append));
    // The records before this line are intact, yet one unreadable line is enough for the whole
    // ledger to be set aside.
    QVERIFY(ledger.write("0000000000000000 + not a record\n") > 0);
    ledger.close();
    const TCliRun run = Publish({ u"--changed"_s });
    QVERIFY2(Said(run).contains(u"was damaged"_s), run.err);
    // Alpha and Beta would have been skipped on their old records; 0 unchanged shows that none of
    // those was used.
    QVERIFY2(Said(run).contains(u"3 packages: 2 printed, 1 failed, 0 unchanged, 0 left ("_s), run.err);
    QCOMPARE(QDir(Path(u"logs"_s)).entryList({ u"Zembrix.ledger.damaged-*"_s }).size(), 1);
}

void TestCliChanged::killedRun_compilesWhatWasInHandAgain()
{
#ifdef Q_OS_WIN
    QSKIP("the stand-in's hang and the kill are tested where the batch command is killed by a signal");
#else
    // This puts Alpha and Beta on record as printed, so the last run would skip them if the killed
    // one left no trace.
    QCOMPARE(Publish({ u"--changed"_s }).exitCode, 1);
    // Everything compiled again, and the run killed in the middle of its first package. The slow compiler is a
    // copy of the same files in a folder of its own (the same compiler by content), so that it can end by itself
    // after the kill without writing into the folder the next run uses.
    QVERIFY(QDir().mkpath(Path(u"slow"_s)));
    QVERIFY(!InstallStandin(Path(u"slow"_s)).isEmpty());
    QProcessEnvironment slow = m_environment;
    // Sleeping for 8000 ms against the 2500 given to the run below puts the kill inside the first
    // compilation.
    slow.insert(u"QUARVEL_SLEEP_MS"_s, u"8000"_s);
    const TCliRun killed = RunCli(CliPath(),
        { u"publish"_s, u"--compiler"_s, u"slow"_s, u"--logs"_s, u"logs"_s, u"--changed"_s, u"--all"_s, u"books"_s },
        m_dir->path(), slow, QByteArray(), 2500);
    // -1 stands for a run that did not end by itself; the command's own exit statuses are not
    // negative.
    QCOMPARE(killed.exitCode, -1);
    // No folder is named: --resume takes the packages from the interrupted run.
    const TCliRun run = Run({ u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"--changed"_s,
        u"--resume"_s, u"--explain"_s });
    // Alpha and Beta printed in the first run, but the killed --all run had them in hand again, so
    // their older success no longer lets them be skipped.
    QVERIFY2(Said(run).contains(u"3 packages: 2 printed, 1 failed, 0 unchanged, 0 left ("_s), run.err);
#endif
}

void TestCliChanged::explainAndAll_needChanged()
{
    for (const QString &option : { u"--explain"_s, u"--all"_s }) {
        const TCliRun run = Publish({ option });
        // Status 2 marks a refused command line, as distinct from the 1 of a run in which a
        // package failed.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(Said(run).contains(u"go with --changed"_s), run.err);
    }
}

// The guiless main creates only a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCliChanged)
#include "tst_clichanged.moc"
