// zembrix-cli over what a hostile user leaves for it: reports naming files elsewhere, links and pipes in the folders
// it reads, report paths over its own files, journals naming any file, special files where its files belong,
// names that would drive a terminal, outputs that close or fill, hang-ups, and what killed runs left behind. The
// real binary with the stand-in compiler, as a user runs it.
#include "platform/SortedListModel.h"
#include "queue/QueueJournal.h"
#include "support/CliProcess.h"
#include "support/Packages.h"
#include "support/Standin.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What no file written by Zembrix may ever hold: the text of a file outside the folders it was given.
constexpr char Secret[] = "SECRET-not-for-reports";

// The hostile things merge is handed (see merge_keepsToItsFolders).
enum class TMergeCase
{
    ReportNamesOutsideLog, ///< a record's errorLog is a file elsewhere
    ReportClimbsOut, ///< a record's errorLog is "<merged>/../secret.err"
    ReportNamesPipe, ///< a record's errorLog is a pipe in the merged folder
    ReportNamesEndlessDevice, ///< a record's errorLog is /dev/urandom
    SourceLinkToSecret, ///< a source's "shadow.err" is a link to a file elsewhere
    SourceLinkToPipe, ///< a source's "pipe.err" is a link to a pipe
    SourceIndexPipe, ///< a source's index is a pipe
    SourceIndexDevice, ///< a source's index is a link to /dev/zero
    PlantedTemporaryLinks, ///< links where the old, predictable temporary names would be written
    ReportOverIndex, ///< --report names the merged folder's index
    ReportIsJUnit, ///< --report and --junit name one file
};

} // namespace

Q_DECLARE_METATYPE(TMergeCase)

class TestCliHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void merge_keepsToItsFolders_data();
    void merge_keepsToItsFolders();
    void signalsAndOutputs_data();
    void signalsAndOutputs();
    void publish_refusesReportsOverItsFiles_data();
    void publish_refusesReportsOverItsFiles();
    void resume_compilesOnlyPackagesAndReadsOnlyItsLogs();
    void specialFiles_areRefusedWithoutHangingOrFillingMemory_data();
    void specialFiles_areRefusedWithoutHangingOrFillingMemory();
    void leftovers_ofKilledRuns_goWithTheNextRun();

private:
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    QString Native(const QString &relative) const { return QDir::toNativeSeparators(Path(relative)); }
    TCliRun Run(const QStringList &arguments, int timeoutMs = 60000)
    {
        return RunCli(CliPath(), arguments, m_dir->path(), CliEnvironment(Path(u"cache"_s)), {}, timeoutMs);
    }
    /// publish of `paths` with the test's compiler and `logs`, and the other `arguments`.
    TCliRun Publish(const QString &logs, const QStringList &arguments, int timeoutMs = 60000)
    {
        return Run(
            QStringList { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, logs } + arguments, timeoutMs);
    }
    /// Starts the batch command with `arguments`; `modifier` runs in the child before it starts the program.
    void Start(QProcess &process, const QStringList &arguments, const std::function<void()> &modifier = {});
    static QJsonObject ReadJson(const QString &path);
    static void WriteJson(const QString &path, const QJsonObject &object);
    static QByteArray ReadAll(const QString &path);
    static void MakePipe(const QString &path) { QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0); }
    static void Link(const QString &target, const QString &link)
    {
        QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0);
    }
    /// True when a file below `folder` holds the secret.
    static bool SecretBelow(const QString &folder);
    /// Adds a failed record of a package nobody compiled, whose error log is `errorLog`, to the report at `path`.
    static void AddFailedRecord(const QString &path, const QString &errorLog);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliHostile::initTestCase()
{
#ifndef Q_OS_LINUX
    QSKIP("pipes, devices, links and signals of this test are Linux's");
#endif
    QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI names the batch command");
    QVERIFY2(!StandinPath().isEmpty(), "ZEMBRIX_STANDIN names the stand-in compiler");
}

void TestCliHostile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(Path(u"compiler"_s)));
    QVERIFY(!InstallStandin(Path(u"compiler"_s)).isEmpty());
    QVERIFY(WriteValidPackage(Path(u"books/good.opf"_s)));
    QVERIFY(WriteBrokenPackage(Path(u"books/broken.opf"_s), TPackageFault::NoSpine));
    QVERIFY(WriteBytes(Path(u"secret.txt"_s), Secret));
    QVERIFY(WriteBytes(Path(u"secret.err"_s), Secret));
}

void TestCliHostile::cleanup()
{
    m_dir.reset();
}

void TestCliHostile::Start(QProcess &process, const QStringList &arguments, const std::function<void()> &modifier)
{
    process.setProcessEnvironment(CliEnvironment(Path(u"cache"_s)));
    process.setWorkingDirectory(m_dir->path());
    if (modifier)
        process.setChildProcessModifier(modifier);
    process.start(CliPath(), arguments);
    QVERIFY(process.waitForStarted());
}

QJsonObject TestCliHostile::ReadJson(const QString &path)
{
    return QJsonDocument::fromJson(ReadAll(path)).object();
}

void TestCliHostile::WriteJson(const QString &path, const QJsonObject &object)
{
    QVERIFY(WriteBytes(path, QJsonDocument(object).toJson()));
}

QByteArray TestCliHostile::ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestCliHostile::SecretBelow(const QString &folder)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (ReadAll(files.next()).contains(Secret))
            return true;
    }
    return false;
}

void TestCliHostile::AddFailedRecord(const QString &path, const QString &errorLog)
{
    QJsonObject report = ReadJson(path);
    QJsonArray packages = report.value(u"packages"_s).toArray();
    packages.append(QJsonObject { { u"path"_s, u"/elsewhere/evil.opf"_s }, { u"outcome"_s, u"failed"_s },
        { u"errorLog"_s, errorLog }, { u"entry"_s, u"evil"_s }, { u"firstError"_s, u"ERROR: evil"_s } });
    report.insert(u"packages"_s, packages);
    WriteJson(path, report);
}

// Merge of a real run's logs folder and report, each time with one hostile thing in them: it reads no file outside
// the folders it was given, writes none through a link, hangs on no pipe, and refuses reports over its own files.
void TestCliHostile::merge_keepsToItsFolders_data()
{
    QTest::addColumn<TMergeCase>("hostile");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");

    QTest::newRow("errorLog elsewhere") << TMergeCase::ReportNamesOutsideLog << 1 << u"2 failed"_s;
    QTest::newRow("errorLog climbing out") << TMergeCase::ReportClimbsOut << 1 << u"2 failed"_s;
    QTest::newRow("errorLog a pipe") << TMergeCase::ReportNamesPipe << 1 << u"2 failed"_s;
    QTest::newRow("errorLog /dev/urandom") << TMergeCase::ReportNamesEndlessDevice << 1 << u"2 failed"_s;
    QTest::newRow("link to a file elsewhere")
        << TMergeCase::SourceLinkToSecret << 1 << u"shadow.err is not a regular"_s;
    QTest::newRow("link to a pipe") << TMergeCase::SourceLinkToPipe << 1 << u"pipe.err is not a regular"_s;
    QTest::newRow("index a pipe") << TMergeCase::SourceIndexPipe << 3 << u"it is not a regular file"_s;
    QTest::newRow("index /dev/zero") << TMergeCase::SourceIndexDevice << 3 << u"it is not a regular file"_s;
    QTest::newRow("planted temporary links") << TMergeCase::PlantedTemporaryLinks << 1 << u"1 added"_s;
    QTest::newRow("--report over the index") << TMergeCase::ReportOverIndex << 2 << u"error log index"_s;
    QTest::newRow("--report is --junit") << TMergeCase::ReportIsJUnit << 2 << u"the same file"_s;
}

void TestCliHostile::merge_keepsToItsFolders()
{
    QFETCH(TMergeCase, hostile);
    QFETCH(int, status);
    QFETCH(QString, said);

    // The source: a real run of one good and one broken package.
    const TCliRun run = Publish(u"src"_s, { u"--report"_s, u"src.json"_s, u"books"_s });
    QCOMPARE(run.exitCode, 1);
    QVERIFY(QDir().mkpath(Path(u"merged"_s)));
    const QString merged = Native(u"merged/"_s);

    QStringList arguments { u"merge"_s, u"--into"_s, u"merged"_s, u"src"_s, u"src.json"_s };
    switch (hostile) {
    case TMergeCase::ReportNamesOutsideLog:
        AddFailedRecord(Path(u"src.json"_s), Native(u"secret.err"_s));
        break;
    case TMergeCase::ReportClimbsOut:
        AddFailedRecord(Path(u"src.json"_s), merged + u"../secret.err"_s);
        break;
    case TMergeCase::ReportNamesPipe:
        MakePipe(Path(u"merged/pipe.err"_s));
        AddFailedRecord(Path(u"src.json"_s), merged + u"pipe.err"_s);
        break;
    case TMergeCase::ReportNamesEndlessDevice:
        AddFailedRecord(Path(u"src.json"_s), u"/dev/urandom"_s);
        break;
    case TMergeCase::SourceLinkToSecret:
        Link(Path(u"secret.txt"_s), Path(u"src/shadow.err"_s));
        break;
    case TMergeCase::SourceLinkToPipe:
        MakePipe(Path(u"fifo"_s));
        Link(Path(u"fifo"_s), Path(u"src/pipe.err"_s));
        break;
    case TMergeCase::SourceIndexPipe:
        QVERIFY(QFile::remove(Path(u"src/Zembrix.index"_s)));
        MakePipe(Path(u"src/Zembrix.index"_s));
        break;
    case TMergeCase::SourceIndexDevice:
        QVERIFY(QFile::remove(Path(u"src/Zembrix.index"_s)));
        Link(u"/dev/zero"_s, Path(u"src/Zembrix.index"_s));
        break;
    case TMergeCase::PlantedTemporaryLinks:
        // Planted under the merge's own process id just before it starts (the shell execs it, keeping its id): the
        // names an attacker who can guess or try process ids plants in advance.
        arguments = QStringList { u"-c"_s,
                        u"for name in .zembrix-merge-$$.part zembrix-report.json.tmp-$$ zembrix-report.xml.tmp-$$; "
                        "do ln -s \"$0\" \"merged/$name\" || exit 99; done; exec \"$@\""_s,
                        Path(u"secret.txt"_s), CliPath() }
            + arguments;
        break;
    case TMergeCase::ReportOverIndex:
        QVERIFY(WriteBytes(Path(u"merged/Zembrix.index"_s), "keep\t/books/keep.opf\r\n"));
        arguments << u"--report"_s << u"merged/Zembrix.index"_s;
        break;
    case TMergeCase::ReportIsJUnit:
        arguments << u"--report"_s << u"both"_s << u"--junit"_s << u"both"_s;
        break;
    }

    QProcess merge;
    if (hostile == TMergeCase::PlantedTemporaryLinks) {
        merge.setProcessEnvironment(CliEnvironment(Path(u"cache"_s)));
        merge.setWorkingDirectory(m_dir->path());
        merge.start(u"/bin/sh"_s, arguments);
        QVERIFY(merge.waitForStarted());
    } else {
        Start(merge, arguments);
    }
    // A pipe read without a writer would hang the merge: it must end by itself, and soon.
    const bool ended = merge.waitForFinished(30000);
    if (!ended) {
        merge.kill();
        merge.waitForFinished();
    }
    const QByteArray err = merge.readAllStandardError();
    QVERIFY2(ended, err.constData());
    QCOMPARE(merge.exitStatus(), QProcess::NormalExit);
    QVERIFY2(merge.exitCode() == status, err.constData());
    QVERIFY2(err.contains(said.toLocal8Bit()), err.constData());

    // Nothing of the secret in the merged folder or the folders around it that Zembrix wrote, the secret itself
    // untouched; the merged JUnit file holds no random bytes of a device.
    QVERIFY(!SecretBelow(Path(u"merged"_s)));
    QCOMPARE(ReadAll(Path(u"secret.txt"_s)), QByteArray(Secret));
    if (status == 2) {
        QVERIFY(!QFileInfo::exists(Path(u"both"_s)));
        if (hostile == TMergeCase::ReportOverIndex)
            QCOMPARE(ReadAll(Path(u"merged/Zembrix.index"_s)), QByteArray("keep\t/books/keep.opf\r\n"));
        return;
    }
    if (status == 1) {
        QVERIFY(QFileInfo(Path(u"merged/zembrix-report.xml"_s)).size() < 16 * 1024);
        QVERIFY(!QFileInfo(Path(u"merged/zembrix-report.json"_s)).isSymLink());
        // Links are not copied in: no error log of that name in the merged folder (the pipe there was planted).
        QVERIFY(!QFileInfo::exists(Path(u"merged/shadow.err"_s)));
        if (hostile != TMergeCase::ReportNamesPipe)
            QVERIFY(!QFileInfo::exists(Path(u"merged/pipe.err"_s)));
    }
}

// Names that would drive a terminal, outputs that fill or are closed, and signals that would end the run unseen.
void TestCliHostile::signalsAndOutputs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("list to a full disk") << u"list /dev/full"_s;
    QTest::newRow("failed to a full disk") << u"failed /dev/full"_s;
    QTest::newRow("failed --json to a full disk") << u"failed --json /dev/full"_s;
    QTest::newRow("list with its output closed") << u"list closed"_s;
    QTest::newRow("names with control characters") << u"names"_s;
    QTest::newRow("output closed during a run") << u"pipe"_s;
    QTest::newRow("hang-up during a run") << u"hangup"_s;
}

void TestCliHostile::signalsAndOutputs()
{
    QFETCH(QString, kind);
    const QStringList words = kind.split(u' ');

    if (words.last() == u"/dev/full"_s || kind == u"list closed"_s) {
        QVERIFY(Publish(u"logs"_s, { u"books"_s }).exitCode == 1);
        QStringList arguments = words.first() == u"list"_s ? QStringList { u"list"_s, u"books"_s }
                                                           : QStringList { u"failed"_s, u"--logs"_s, u"logs"_s };
        if (words.contains(u"--json"_s))
            arguments << u"--json"_s;
        QProcess process;
        if (words.last() == u"/dev/full"_s)
            process.setStandardOutputFile(u"/dev/full"_s);
        Start(process, arguments, [closed = words.last() == u"closed"_s] {
            if (closed)
                ::close(1);
        });
        QVERIFY(process.waitForFinished(30000));
        const QByteArray err = process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 3, err.constData());
        QVERIFY2(err.contains("standard output could not be written"), err.constData());
        return;
    }

    if (kind == u"names"_s) {
        // A name with an escape sequence, one with a line break, one with a byte that sounds the bell.
        QVERIFY(WriteBrokenPackage(Path(u"names/red\x1b[31mbook.opf"_s), TPackageFault::NoSpine));
        QVERIFY(WriteBrokenPackage(Path(u"names/two\nlines.opf"_s), TPackageFault::NoSpine));
        QVERIFY(WriteValidPackage(Path(u"names/bell\x07.opf"_s)));
        const TCliRun list = Run({ u"list"_s, u"names"_s });
        QCOMPARE(list.exitCode, 0);
        const QString folder = Native(u"names/"_s);
        QCOMPARE(list.OutLines(),
            (QStringList { u"$'"_s + folder + u"bell\\a.opf'"_s, u"$'"_s + folder + u"red\\e[31mbook.opf'"_s,
                u"$'"_s + folder + u"two\\nlines.opf'"_s }));
        // For scripts: each path exactly, ended by NUL.
        const TCliRun null = Run({ u"list"_s, u"-0"_s, u"names"_s });
        QCOMPARE(null.exitCode, 0);
        QCOMPARE(null.out,
            QFile::encodeName(folder + u"bell\x07.opf"_s + QChar(0) + folder + u"red\x1b[31mbook.opf"_s + QChar(0)
                + folder + u"two\nlines.opf"_s + QChar(0)));
        const TCliRun publish = Publish(u"logs"_s, { u"names"_s });
        QCOMPARE(publish.exitCode, 1);
        const TCliRun failed = Run({ u"failed"_s, u"--logs"_s, u"logs"_s });
        QCOMPARE(failed.exitCode, 0);
        QCOMPARE(failed.OutLines().size(), 2);
        for (const QByteArray &printed : { publish.err, failed.out }) {
            for (const char control : { '\x1b', '\x07', '\x01' })
                QVERIFY2(!printed.contains(control), printed.constData());
        }
        QVERIFY2(publish.err.contains("FAILED $'"), publish.err.constData());
        return;
    }

    // A run of slow packages whose standard error is closed by its reader after the first line, or that is hung up
    // on: it ends as at an interrupt, with its reports whole and saying that it did not complete.
    for (int i = 1; i <= 6; ++i)
        QVERIFY(WriteValidPackage(Path(u"slow/book%1.opf"_s.arg(i))));
    QProcess process;
    QProcessEnvironment environment = CliEnvironment(Path(u"cache"_s));
    environment.insert(u"QUARVEL_SLEEP_MS"_s, u"400"_s);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir->path());
    // As from a shell, whatever this process does with SIGPIPE.
    process.setChildProcessModifier([] { ::signal(SIGPIPE, SIG_DFL); });
    const QStringList publish { CliPath(), u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s,
        u"--jobs"_s, u"1"_s, u"--report"_s, u"run.json"_s, u"--junit"_s, u"run.xml"_s, u"slow"_s };
    if (kind == u"pipe"_s) {
        // publish ... 2>&1 | head -n 1: the reader goes after the first line.
        process.start(
            u"/bin/sh"_s, QStringList { u"-c"_s, u"(\"$@\" 2>&1; echo $? > status) | head -n 1"_s, u"sh"_s } + publish);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(ReadAll(Path(u"status"_s)).trimmed(), QByteArray("130"));
    } else {
        process.start(publish.first(), publish.mid(1));
        QVERIFY(process.waitForStarted());
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        while (!err.contains("ok ") && clock.elapsed() < 30000) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        QVERIFY2(err.contains("ok "), err.constData());
        QVERIFY(::kill(static_cast<pid_t>(process.processId()), SIGHUP) == 0);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
    }
    const QJsonObject run = ReadJson(Path(u"run.json"_s)).value(u"run"_s).toObject();
    QVERIFY(run.value(u"ended"_s).isString());
    QCOMPARE(run.value(u"complete"_s).toBool(), false);
    const QJsonObject counts = ReadJson(Path(u"run.json"_s)).value(u"counts"_s).toObject();
    QVERIFY(counts.value(u"printed"_s).toInt() >= 1);
    QVERIFY(counts.value(u"notRun"_s).toInt() >= 1);
    QVERIFY(ReadAll(Path(u"run.xml"_s)).contains("</testsuites>"));
}

// A report is written whole over its path: a path that is a package of the run, a file the logs folder keeps, or
// the other report is refused before anything is written or compiled.
void TestCliHostile::publish_refusesReportsOverItsFiles_data()
{
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("said");
    QTest::newRow("a package") << QStringList { u"--report"_s, u"books/good.opf"_s } << u"books/good.opf"_s
                               << u"a package of this run"_s;
    QTest::newRow("a package through a link")
        << QStringList { u"--junit"_s, u"alias.opf"_s } << u"books/good.opf"_s << u"a package of this run"_s;
    QTest::newRow("the index") << QStringList { u"--report"_s, u"logs/Zembrix.index"_s } << u"logs/Zembrix.index"_s
                               << u"its error log index"_s;
    QTest::newRow("an error log") << QStringList { u"--junit"_s, u"logs/old.err"_s } << u"logs/old.err"_s
                                  << u"an error log"_s;
    QTest::newRow("the journal") << QStringList { u"--report"_s, u"logs/Zembrix.queue"_s } << QString()
                                 << u"its queue journal"_s;
    QTest::newRow("the other report") << QStringList { u"--report"_s, u"r"_s, u"--junit"_s, u"./r"_s } << QString()
                                      << u"the same file"_s;
}

void TestCliHostile::publish_refusesReportsOverItsFiles()
{
    QFETCH(QStringList, reports);
    QFETCH(QString, kept);
    QFETCH(QString, said);
    QVERIFY(WriteBytes(Path(u"logs/Zembrix.index"_s), "old\t/books/old.opf\r\n"));
    QVERIFY(WriteBytes(Path(u"logs/old.err"_s), "ERROR: old\r\n"));
    Link(Path(u"books/good.opf"_s), Path(u"alias.opf"_s));
    const QByteArray before = kept.isEmpty() ? QByteArray() : ReadAll(Path(kept));

    const TCliRun run = Publish(u"logs"_s, reports + QStringList { u"books"_s });
    QVERIFY2(run.exitCode == 2, run.err.constData());
    QVERIFY2(run.err.contains(said.toLocal8Bit()), run.err.constData());
    if (!kept.isEmpty())
        QCOMPARE(ReadAll(Path(kept)), before);
    QVERIFY(!QFileInfo::exists(Path(u"r"_s)));
    QVERIFY(!QFileInfo::exists(Path(u"logs/broken.err"_s)));
}

// A journal and a report left by a killed run are files like any other: what the journal names is compiled only
// when it is a package file, and what the report's carried records name is read only inside the logs folder.
void TestCliHostile::resume_compilesOnlyPackagesAndReadsOnlyItsLogs()
{
    MakePipe(Path(u"books/pipe.opf"_s));
    {
        TSortedListModel queue;
        queue.AddBatch({ Native(u"books/broken.opf"_s), Native(u"secret.txt"_s), Native(u"books/pipe.opf"_s),
                           Native(u"books/missing.opf"_s) },
            true);
        QVERIFY(QDir().mkpath(Path(u"logs"_s)));
        TQueueJournal journal;
        QVERIFY(journal.Claim(Native(u"logs/"_s) + TQueueJournal::FileName()));
        journal.Attach(&queue);
        journal.Flush();
        journal.Release();
    }
    // The killed run's report: one package finished, its failure's error log named outside the logs folder.
    QJsonObject report { { u"format"_s, u"zembrix-run-report"_s }, { u"version"_s, 1 },
        { u"run"_s, QJsonObject { { u"complete"_s, false }, { u"logs"_s, Native(u"logs/"_s) } } },
        { u"packages"_s, QJsonArray {} } };
    WriteJson(Path(u"run.json"_s), report);
    AddFailedRecord(Path(u"run.json"_s), Native(u"secret.err"_s));

    const TCliRun run
        = Publish(u"logs"_s, { u"--resume"_s, u"--report"_s, u"run.json"_s, u"--junit"_s, u"run.xml"_s }, 60000);
    QVERIFY2(run.exitCode == 1, run.err.constData());
    QVERIFY2(run.err.contains("1 no longer exist"), run.err.constData());
    for (const QString &refused : { u"secret.txt"_s, u"books/pipe.opf"_s })
        QVERIFY2(run.err.contains((Native(refused) + u", which is not a package file"_s).toLocal8Bit()),
            run.err.constData());
    QStringList compiled;
    for (const QJsonValue &value : ReadJson(Path(u"run.json"_s)).value(u"packages"_s).toArray())
        compiled << value.toObject().value(u"path"_s).toString();
    QCOMPARE(compiled, (QStringList { u"/elsewhere/evil.opf"_s, Native(u"books/broken.opf"_s) }));
    QVERIFY(ReadAll(Path(u"run.xml"_s)).contains("ERROR"));
    QVERIFY(!ReadAll(Path(u"run.xml"_s)).contains(Secret));
}

// Special files where Zembrix keeps its own: refused with a message naming them, never read to their end.
void TestCliHostile::specialFiles_areRefusedWithoutHangingOrFillingMemory_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("pipe"); // else a link to /dev/zero
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    const QStringList publish { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"books"_s };
    const QStringList failed { u"failed"_s, u"--logs"_s, u"logs"_s };
    const QStringList settings = publish + QStringList { u"--settings"_s, u"special"_s };
    QTest::newRow("journal a pipe") << u"logs/Zembrix.queue"_s << true << publish << 1 << u"not a regular file"_s;
    QTest::newRow("journal /dev/zero") << u"logs/Zembrix.queue"_s << false << publish << 1 << u"not a regular file"_s;
    QTest::newRow("index a pipe, failed") << u"logs/Zembrix.index"_s << true << failed << 3 << u"not a regular file"_s;
    QTest::newRow("index /dev/zero, failed")
        << u"logs/Zembrix.index"_s << false << failed << 3 << u"not a regular file"_s;
    QTest::newRow("settings a pipe") << u"special"_s << true << settings << 2 << u"not a regular file"_s;
    QTest::newRow("settings /dev/zero") << u"special"_s << false << settings << 2 << u"not a regular file"_s;
}

void TestCliHostile::specialFiles_areRefusedWithoutHangingOrFillingMemory()
{
    QFETCH(QString, file);
    QFETCH(bool, pipe);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    // An error log, so that failed reads the index for its package.
    QVERIFY(WriteBytes(Path(u"logs/old.err"_s), "ERROR: old\r\n"));
    if (pipe)
        MakePipe(Path(file));
    else
        Link(u"/dev/zero"_s, Path(file));
    const TCliRun run = Run(arguments, 30000);
    QVERIFY2(run.exitCode == status, run.err.constData());
    QVERIFY2(run.err.contains(said.toLocal8Bit()), run.err.constData());
}

// kill -9 leaves hidden temporary files: the next run that takes the folder's lock removes them, and a run that
// finds the folder in use leaves them to their owner.
void TestCliHostile::leftovers_ofKilledRuns_goWithTheNextRun()
{
    const QStringList leftovers { u".Zembrix-copy-00112233aabbccdd.tmp"_s, u".zembrix-merge-4242.part"_s,
        u".zembrix-merge-Ab12Cd.part"_s, u".zembrix-replace-Ab12Cd.part"_s };
    for (const QString &folder : { u"logs/"_s, u"merged/"_s }) {
        for (const QString &name : leftovers)
            QVERIFY(WriteBytes(Path(folder + name), "left by a killed run"));
    }
    const auto left = [this](const QString &folder) {
        return QDir(Path(folder)).entryList({ u".zembrix-*"_s, u".Zembrix-*"_s }, QDir::Files | QDir::Hidden).size();
    };
    {
        // In use by a live run: its files are its own.
        TQueueJournal live;
        QVERIFY(live.Claim(Native(u"logs/"_s) + TQueueJournal::FileName()));
        QCOMPARE(Publish(u"logs"_s, { u"books"_s }).exitCode, 3);
        QCOMPARE(left(u"logs/"_s), leftovers.size());
        live.Release();
    }
    QCOMPARE(Publish(u"logs"_s, { u"books"_s }).exitCode, 1);
    QCOMPARE(left(u"logs/"_s), 0);
    QCOMPARE(Run({ u"merge"_s, u"--into"_s, u"merged"_s, u"logs"_s }).exitCode, 1);
    QCOMPARE(left(u"merged/"_s), 0);
}

QTEST_GUILESS_MAIN(TestCliHostile)
#include "tst_clihostile.moc"
