// zembrix-cli publish interrupted and killed, as a user or a CI system does it: the real binary with real signals.
// The first interrupt lets the packages in hand finish; the second stops hung compilers with everything they
// started; a run killed outright is taken up again with --resume, losing nothing and compiling again at most the
// packages that were in hand; a killed run leaves whole reports, the JSON one and the JUnit one alike.
#include "queue/QueueJournal.h"
#include "support/CliProcess.h"
#include "support/Packages.h"
#include "support/Processes.h"
#include "support/Standin.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

class TestCliInterrupt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstInterrupt_finishesThePackagesInHand_data();
    void firstInterrupt_finishesThePackagesInHand();
    void secondInterrupt_stopsHungCompilersWithTheirChildren();
    void killedRun_resumesWithoutLossOrRepeats();

private:
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    /// Starts the batch command with `arguments` in the test's folder, its fault switch `fault` set.
    void Start(QProcess &process, const QStringList &arguments, const QString &fault, const QString &value);
    /// Reads what the process printed to standard error until `text` appears in it.
    bool WaitForErr(QProcess &process, QByteArray &err, const QByteArray &text, int timeoutMs = 30000);
    /// Waits until `pid` has `count` child processes, and returns their process ids.
    static QList<qint64> WaitForChildren(qint64 pid, int count, int timeoutMs = 30000);
    static QJsonObject ReadJson(const QString &path);
    /// The test cases of a JUnit file ("classname|name" each), and its counts of failures and skipped cases; an
    /// empty list when the file is missing or not well-formed XML.
    static QStringList ReadJUnit(const QString &path, int &failures, int &skipped);
    /// The packages whose "ok" or "FAILED" lines `err` holds.
    static QStringList FinishedIn(const QByteArray &err);

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_packages;
};

void TestCliInterrupt::initTestCase()
{
#ifndef Q_OS_LINUX
    QSKIP("signals and process lists of this test are Linux's");
#endif
    QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI names the batch command");
    QVERIFY2(!StandinPath().isEmpty(), "ZEMBRIX_STANDIN names the stand-in compiler");
}

void TestCliInterrupt::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(Path(u"compiler"_s)));
    QVERIFY(!InstallStandin(Path(u"compiler"_s)).isEmpty());
    m_packages.clear();
    for (int i = 1; i <= 12; ++i) {
        const QString package = Path(u"books/Book %1/book%1.opf"_s.arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(i % 4 == 0 ? WriteBrokenPackage(package, TPackageFault::NoManifest) : WriteValidPackage(package));
        m_packages << QDir::toNativeSeparators(package);
    }
}

void TestCliInterrupt::cleanup()
{
    m_dir.reset();
}

void TestCliInterrupt::Start(
    QProcess &process, const QStringList &arguments, const QString &fault, const QString &value)
{
    QProcessEnvironment environment = CliEnvironment(Path(u"cache"_s));
    if (!fault.isEmpty())
        environment.insert(fault, value);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir->path());
    process.start(CliPath(),
        QStringList {
            u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"--report"_s, u"run.json"_s }
            + arguments);
    QVERIFY(process.waitForStarted());
}

bool TestCliInterrupt::WaitForErr(QProcess &process, QByteArray &err, const QByteArray &text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!err.contains(text)) {
        if (clock.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(100);
        err += process.readAllStandardError();
    }
    return true;
}

QList<qint64> TestCliInterrupt::WaitForChildren(qint64 pid, int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QList<qint64> children;
    do {
        children.clear();
        QDirIterator processes(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext()) {
            const QString id = QFileInfo(processes.next()).fileName();
            QFile stat(u"/proc/%1/stat"_s.arg(id));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (fields.size() < 2 || fields.at(1).toLongLong() != pid || fields.at(0) == "Z")
                continue;
            // The run's watchdog (a shell that ends the compilers should the batch command be killed) is no
            // compiler.
            QFile commandLine(u"/proc/%1/cmdline"_s.arg(id));
            if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains("zembrix-watchdog"))
                continue;
            children << id.toLongLong();
        }
        if (children.size() >= count)
            return children;
        QThread::msleep(50);
    } while (clock.elapsed() < timeoutMs);
    return children;
}

QJsonObject TestCliInterrupt::ReadJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList TestCliInterrupt::ReadJUnit(const QString &path, int &failures, int &skipped)
{
    failures = skipped = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QStringList cases;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"testcase"_s)
            cases << xml.attributes().value(u"classname"_s).toString() + u"|"_s
                    + xml.attributes().value(u"name"_s).toString();
        failures += xml.name() == u"failure"_s ? 1 : 0;
        skipped += xml.name() == u"skipped"_s ? 1 : 0;
    }
    return xml.hasError() ? QStringList() : cases;
}

QStringList TestCliInterrupt::FinishedIn(const QByteArray &err)
{
    QStringList finished;
    const QStringList lines = QString::fromLocal8Bit(err).split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(u"ok "_s))
            finished << line.mid(3, line.lastIndexOf(u" ("_s) - 3);
        else if (line.startsWith(u"FAILED "_s))
            finished << line.mid(7, line.indexOf(u" -> "_s) - 7);
    }
    return finished;
}

void TestCliInterrupt::firstInterrupt_finishesThePackagesInHand_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCliInterrupt::firstInterrupt_finishesThePackagesInHand()
{
    QFETCH(int, signal);
    QProcess cli;
    Start(cli, { u"--jobs"_s, u"2"_s, u"books"_s }, u"QUARVEL_SLEEP_MS"_s, u"1500"_s);
    const QList<qint64> compilers = WaitForChildren(cli.processId(), 2);
    QVERIFY2(compilers.size() == 2, qPrintable(u"%1 compilers"_s.arg(compilers.size())));
    ::kill(static_cast<pid_t>(cli.processId()), signal);
    QByteArray err;
    QVERIFY2(WaitForErr(cli, err, "interrupted"), err.constData());
    QVERIFY(cli.waitForFinished(30000));
    err += cli.readAllStandardError();
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 130);

    // The two packages in hand were finished and judged; nothing else was started.
    // (in whichever order their compilers ended)
    QStringList finished = FinishedIn(err);
    finished.sort();
    QCOMPARE(finished, m_packages.mid(0, 2));
    const QStringList lines = QString::fromLocal8Bit(err).trimmed().split(u'\n');
    QVERIFY2(lines.last().startsWith(u"12 packages: 2 printed, 0 failed, 10 left ("_s), err.constData());
    const QJsonObject report = ReadJson(Path(u"run.json"_s));
    QCOMPARE(report.value(u"run"_s).toObject().value(u"complete"_s).toBool(true), false);
    const QJsonObject counts = report.value(u"counts"_s).toObject();
    QCOMPARE(counts.value(u"printed"_s).toInt(), 2);
    QCOMPARE(counts.value(u"notRun"_s).toInt(), 10);
    // The rest waits in the journal for --resume.
    QCOMPARE(TQueueJournal::Read(Path(u"logs/Zembrix.queue"_s)).packages.size(), 10);
}

void TestCliInterrupt::secondInterrupt_stopsHungCompilersWithTheirChildren()
{
    QProcess cli;
    Start(cli, { u"--jobs"_s, u"2"_s, u"books/Book 01"_s, u"books/Book 02"_s, u"books/Book 03"_s }, u"QUARVEL_HANG"_s,
        u"child"_s);
    const QList<qint64> compilers = WaitForChildren(cli.processId(), 2);
    QCOMPARE(compilers.size(), 2);
    // Each hung compiler has started a child of its own that never ends either; each writes its id beside itself.
    QList<qint64> children;
    QElapsedTimer clock;
    clock.start();
    while (children.size() < 2 && clock.elapsed() < 30000) {
        children.clear();
        QDirIterator files(
            m_dir->path(), { u"hang-child.pid"_s }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toLongLong() > 0) {
                file.seek(0);
                children << file.readAll().trimmed().toLongLong();
            }
        }
        QThread::msleep(50);
    }
    QCOMPARE(children.size(), 2);

    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    QByteArray err;
    QVERIFY2(WaitForErr(cli, err, "interrupt again"), err.constData());
    // A hung compiler never finishes: the run waits for it until the second interrupt.
    QVERIFY(!cli.waitForFinished(1000));
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(30000));
    err += cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), 130);
    QVERIFY2(err.contains("stopping the compilers now"), err.constData());

    for (const qint64 pid : compilers + children)
        QTRY_VERIFY2_WITH_TIMEOUT(ProcessGone(pid), qPrintable(u"process %1 is still running"_s.arg(pid)), 10000);
    const QJsonObject report = ReadJson(Path(u"run.json"_s));
    const QJsonObject counts = report.value(u"counts"_s).toObject();
    QCOMPARE(counts.value(u"stopped"_s).toInt(), 2);
    QCOMPARE(counts.value(u"notRun"_s).toInt(), 1);
    QCOMPARE(counts.value(u"total"_s).toInt(), 3);
    // Stopped packages are still to do: they stay in the journal with the one never started.
    QCOMPARE(TQueueJournal::Read(Path(u"logs/Zembrix.queue"_s)).packages.size(), 3);
    QVERIFY(QDir(Path(u"logs"_s)).entryList({ u"*.err"_s }).isEmpty());
}

void TestCliInterrupt::killedRun_resumesWithoutLossOrRepeats()
{
    constexpr int jobs = 2;
    QProcess cli;
    Start(cli, { u"--jobs"_s, QString::number(jobs), u"--junit"_s, u"run.xml"_s, u"books"_s }, u"QUARVEL_SLEEP_MS"_s,
        u"150"_s);
    QByteArray err;
    // Killed outright half way, as a build server's time-out or the OOM killer does.
    QElapsedTimer clock;
    clock.start();
    while (FinishedIn(err).size() < 5 && clock.elapsed() < 60000) {
        cli.waitForReadyRead(20);
        err += cli.readAllStandardError();
    }
    QVERIFY2(FinishedIn(err).size() >= 5, err.constData());
    ::kill(static_cast<pid_t>(cli.processId()), SIGKILL);
    QVERIFY(cli.waitForFinished());
    err += cli.readAllStandardError();
    const QStringList before = FinishedIn(err);
    QVERIFY(before.size() < m_packages.size());
    // Compilers still at work when the command was killed have finished by now.
    QThread::msleep(1000);
    // The kill left a whole JUnit file beside the report, written with it: the same packages and failures.
    int failures = 0;
    int skipped = 0;
    const QJsonObject killedReport = ReadJson(Path(u"run.json"_s));
    const QJsonObject killedCounts = killedReport.value(u"counts"_s).toObject();
    QCOMPARE(ReadJUnit(Path(u"run.xml"_s), failures, skipped).size(), m_packages.size());
    QCOMPARE(failures, killedCounts.value(u"failed"_s).toInt());
    QCOMPARE(skipped, killedCounts.value(u"notRun"_s).toInt() + killedCounts.value(u"stopped"_s).toInt());

    // Without --resume the leftover journal is a reason not to start.
    const TCliRun refused
        = RunCli(CliPath(), { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"books"_s },
            m_dir->path(), CliEnvironment(Path(u"cache"_s)));
    QCOMPARE(refused.exitCode, 3);
    QVERIFY(refused.err.contains("--resume"));

    const TCliRun resumed = RunCli(CliPath(),
        { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"--jobs"_s, QString::number(jobs),
            u"--report"_s, u"run.json"_s, u"--junit"_s, u"run.xml"_s, u"--resume"_s, u"books"_s },
        m_dir->path(), CliEnvironment(Path(u"cache"_s)));
    QCOMPARE(resumed.exitCode, 1);
    const QStringList after = FinishedIn(resumed.err);

    // Nothing lost: every package finished in one of the two runs; compiled twice at most the packages in hand.
    QCOMPARE(QSet<QString>(before.begin(), before.end()) + QSet<QString>(after.begin(), after.end()),
        QSet<QString>(m_packages.begin(), m_packages.end()));
    const QSet<QString> twice = QSet<QString>(before.begin(), before.end()) & QSet<QString>(after.begin(), after.end());
    QVERIFY2(twice.size() <= jobs, qPrintable(QStringList(twice.values()).join(u", "_s)));

    // The report of the resumed run covers the whole run, the packages finished before the kill included.
    const QJsonObject report = ReadJson(Path(u"run.json"_s));
    QCOMPARE(report.value(u"run"_s).toObject().value(u"complete"_s).toBool(), true);
    const QJsonObject counts = report.value(u"counts"_s).toObject();
    QCOMPARE(counts.value(u"total"_s).toInt(), 12);
    QCOMPARE(counts.value(u"printed"_s).toInt(), 9);
    QCOMPARE(counts.value(u"failed"_s).toInt(), 3);
    QStringList paths;
    for (const QJsonValue &record : report.value(u"packages"_s).toArray()) {
        paths << record.toObject().value(u"path"_s).toString();
        if (record.toObject().value(u"outcome"_s).toString() == u"failed"_s)
            QVERIFY(QFile::exists(record.toObject().value(u"errorLog"_s).toString()));
    }
    QCOMPARE(paths, m_packages);
    // Every test case named by its path below "books", those finished before the kill and those compiled after it.
    QStringList expectedCases;
    for (const QString &package : std::as_const(m_packages)) {
        const QString name = QDir::fromNativeSeparators(package).mid(Path(u"books/"_s).size());
        expectedCases << name.section(u'/', 0, 0) + u"|"_s + name;
    }
    QCOMPARE(ReadJUnit(Path(u"run.xml"_s), failures, skipped), expectedCases);
    QCOMPARE(failures, 3);
    QVERIFY(resumed.ErrLines().last().startsWith(u"12 packages: 9 printed, 3 failed, 0 left ("_s));
    QVERIFY(!QFile::exists(Path(u"logs/Zembrix.queue"_s)));
}

QTEST_GUILESS_MAIN(TestCliInterrupt)
#include "tst_cliinterrupt.moc"
