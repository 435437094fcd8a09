// A catalogue split among machines with the real zembrix-cli: the shards of list and publish, and merge bringing
// the shards' logs folders and reports back into one, compared with the same catalogue published on one machine.
#include "queue/QueueJournal.h"
#include "support/CliProcess.h"
#include "support/Packages.h"
#include "support/Standin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestCliShards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listShards_partitionThePlainList_data();
    void listShards_partitionThePlainList();
    void listShards_agreeWhereverTheCatalogueIsMounted();
    void shardOption_badValue_isNamed_data();
    void shardOption_badValue_isNamed();
    void mergedShards_equalOneMachinesRun_andMergingAgainAddsNothing();
    void merge_usageAndLockedFolder_data();
    void merge_usageAndLockedFolder();

private:
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    TCliRun Run(const QStringList &arguments) { return RunCli(CliPath(), arguments, m_dir->path(), m_environment); }
    /// A library of `count` books under `root`, every fifth one broken; most packages are named content.opf, as
    /// real catalogues name them, so that their error logs' entries clash.
    void WriteLibrary(const QString &root, int count);
    static QJsonObject ReadJson(const QString &path);
    static QByteArray ReadBytes(const QString &path);
    /// The failed packages of a report, each with the bytes of its error log.
    static QMap<QString, QByteArray> FailedLogs(const QJsonObject &report);
    /// The logs with the times of day taken out.
    static QMap<QString, QByteArray> WithoutTimes(QMap<QString, QByteArray> logs);
    static QStringList PackagesWith(const QJsonObject &report, const QString &outcome);
    /// The test cases of a JUnit file, "classname|name" each, in its order.
    static QStringList TestCases(const QString &junitFile);
    /// Every file below `folder`, relative, with its bytes.
    static QMap<QString, QByteArray> Files(const QString &folder);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_environment;
    QString m_compiler;
};

void TestCliShards::initTestCase()
{
    QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI names the batch command");
    QVERIFY2(!StandinPath().isEmpty(), "ZEMBRIX_STANDIN names the stand-in compiler");
}

void TestCliShards::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_compiler = Path(u"compiler"_s);
    QVERIFY(QDir().mkpath(m_compiler));
    QVERIFY(!InstallStandin(m_compiler).isEmpty());
    m_environment = CliEnvironment(Path(u"cache"_s));
}

void TestCliShards::cleanup()
{
    m_dir.reset();
}

void TestCliShards::WriteLibrary(const QString &root, int count)
{
    const TPackageFault faults[] = { TPackageFault::NoSpine, TPackageFault::MalformedXml, TPackageFault::WrongRoot };
    for (int i = 1; i <= count; ++i) {
        const QString name = i % 7 == 0 ? u"book-%1.opf"_s.arg(i) : u"content.opf"_s;
        const QString path = u"%1/Series %2/Book %3/OEBPS/%4"_s.arg(root).arg(i % 3).arg(i).arg(name);
        QVERIFY(i % 5 == 0 ? WriteBrokenPackage(path, faults[(i / 5) % 3]) : WriteValidPackage(path));
    }
}

QJsonObject TestCliShards::ReadJson(const QString &path)
{
    return QJsonDocument::fromJson(ReadBytes(path)).object();
}

QByteArray TestCliShards::ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QByteArray> TestCliShards::FailedLogs(const QJsonObject &report)
{
    QMap<QString, QByteArray> logs;
    for (const QJsonValue &value : report.value(u"packages"_s).toArray()) {
        const QJsonObject record = value.toObject();
        if (record.value(u"outcome"_s).toString() == u"failed"_s)
            logs.insert(record.value(u"path"_s).toString(), ReadBytes(record.value(u"errorLog"_s).toString()));
    }
    return logs;
}

QMap<QString, QByteArray> TestCliShards::WithoutTimes(QMap<QString, QByteArray> logs)
{
    static const QRegularExpression time(u"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"_s);
    for (QByteArray &log : logs)
        log = QString::fromLatin1(log).replace(time, u"<time>"_s).toLatin1();
    return logs;
}

QStringList TestCliShards::PackagesWith(const QJsonObject &report, const QString &outcome)
{
    QStringList packages;
    for (const QJsonValue &value : report.value(u"packages"_s).toArray()) {
        if (value.toObject().value(u"outcome"_s).toString() == outcome)
            packages << value.toObject().value(u"path"_s).toString();
    }
    return packages;
}

QMap<QString, QByteArray> TestCliShards::Files(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), ReadBytes(path));
    }
    return files;
}

void TestCliShards::listShards_partitionThePlainList_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("shards");
    const QString file = u"lib/Series 1/Book 7/OEBPS/book-7.opf"_s;
    QTest::newRow("a folder") << QStringList { u"lib"_s } << 4;
    QTest::newRow("package files") << QStringList { file, u"lib/Series 2/Book 14/OEBPS/book-14.opf"_s,
        u"lib/Series 0/Book 21/OEBPS/book-21.opf"_s, u"lib/Series 1/Book 28/OEBPS/book-28.opf"_s }
                                   << 3;
    // A package under both folders, and one given also as a file, is listed once, in one shard.
    QTest::newRow("overlapping arguments") << QStringList { u"lib/Series 1"_s, u"lib"_s, file } << 4;
    QTest::newRow("one shard") << QStringList { u"lib"_s } << 1;
}

void TestCliShards::listShards_partitionThePlainList()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, shards);
    WriteLibrary(Path(u"lib"_s), 60);
    const TCliRun plain = Run(QStringList { u"list"_s } + arguments);
    QCOMPARE(plain.exitCode, 0);
    const QStringList all = plain.OutLines();
    QVERIFY(all.size() >= 4);

    QStringList together;
    for (int k = 1; k <= shards; ++k) {
        const TCliRun shard = Run(QStringList { u"list"_s, u"--shard"_s, u"%1/%2"_s.arg(k).arg(shards) } + arguments);
        QCOMPARE(shard.exitCode, 0);
        const QStringList lines = shard.OutLines();
        // In the plain list's order: a shard is a sub-list, not a list of its own.
        qsizetype at = 0;
        for (const QString &line : lines) {
            at = all.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(u"not in the plain list, or out of its order: "_s + line));
        }
        if (shards > 1 && all.size() >= 20)
            QVERIFY2(lines.size() < all.size(), "one shard holds everything");
        together << lines;
    }
    QCOMPARE(together.size(), all.size()); // no package in two shards
    QCOMPARE(QSet<QString>(together.begin(), together.end()), QSet<QString>(all.begin(), all.end()));
}

void TestCliShards::listShards_agreeWhereverTheCatalogueIsMounted()
{
    // One catalogue as two machines see it: a copy under another root, and a link to it from a third.
    WriteLibrary(Path(u"mnt/a/catalogue"_s), 40);
    WriteLibrary(Path(u"srv/books"_s), 40);
#ifdef Q_OS_WIN
    // There a link is a shortcut, which is no folder to a program: the copy under another root stands alone.
    const QStringList mounts { u"mnt/a/catalogue"_s, u"srv/books"_s };
#else
    QVERIFY(QFile::link(Path(u"srv/books"_s), Path(u"link"_s)));
    const QStringList mounts { u"mnt/a/catalogue"_s, u"srv/books"_s, u"link"_s };
#endif
    for (int k = 1; k <= 3; ++k) {
        QList<QStringList> relative;
        for (const QString &mount : mounts) {
            const TCliRun run = Run({ u"list"_s, u"--shard"_s, u"%1/3"_s.arg(k), mount });
            QCOMPARE(run.exitCode, 0);
            QStringList lines;
            for (const QString &line : run.OutLines()) {
                const qsizetype below = line.indexOf(QDir::toNativeSeparators(u"/Series "_s));
                QVERIFY2(below > 0, qPrintable(line));
                lines << line.mid(below);
            }
            QVERIFY(!lines.isEmpty());
            relative << lines;
        }
        for (qsizetype mount = 1; mount < relative.size(); ++mount)
            QCOMPARE(relative.at(mount), relative.at(0));
    }
}

void TestCliShards::shardOption_badValue_isNamed_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("value");
    QTest::newRow("no count") << u"list"_s << u"2"_s;
    QTest::newRow("shard zero") << u"list"_s << u"0/4"_s;
    QTest::newRow("beyond the count") << u"publish"_s << u"5/4"_s;
    QTest::newRow("no shards") << u"publish"_s << u"1/0"_s;
    QTest::newRow("not numbers") << u"list"_s << u"a/b"_s;
}

void TestCliShards::shardOption_badValue_isNamed()
{
    QFETCH(QString, command);
    QFETCH(QString, value);
    WriteLibrary(Path(u"lib"_s), 3);
    const TCliRun run
        = Run({ command, u"--compiler"_s, m_compiler, u"--logs"_s, u"logs"_s, u"--shard"_s, value, u"lib"_s });
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("--shard") && run.err.contains(value.toUtf8()), run.err.constData());
    QVERIFY(!QDir(Path(u"logs"_s)).exists());
}

void TestCliShards::mergedShards_equalOneMachinesRun_andMergingAgainAddsNothing()
{
    WriteLibrary(Path(u"lib"_s), 30);
    const TCliRun one = Run({ u"publish"_s, u"--quiet"_s, u"--compiler"_s, m_compiler, u"--logs"_s, u"one"_s,
        u"--report"_s, u"one.json"_s, u"--junit"_s, u"one.xml"_s, u"lib"_s });
    QCOMPARE(one.exitCode, 1);
    const QJsonObject oneReport = ReadJson(Path(u"one.json"_s));
    QCOMPARE(oneReport.value(u"run"_s).toObject().value(u"shard"_s), QJsonValue(QJsonValue::Null));

    // Each shard as an array task runs it: --resume on a folder where nothing was left just starts.
    QStringList sources;
    QMap<QString, QByteArray> shardLogs;
    for (int k = 1; k <= 3; ++k) {
        const QString name = u"shard-%1"_s.arg(k);
        const TCliRun shard = Run({ u"publish"_s, u"--quiet"_s, u"--resume"_s, u"--shard"_s, u"%1/3"_s.arg(k),
            u"--compiler"_s, m_compiler, u"--logs"_s, name, u"--report"_s, name + u".json"_s, u"lib"_s });
        QVERIFY2(shard.exitCode == 0 || shard.exitCode == 1, shard.err.constData());
        QVERIFY(shard.err.contains("nothing to resume"));
        const QJsonObject report = ReadJson(Path(name + u".json"_s));
        QCOMPARE(report.value(u"run"_s).toObject().value(u"shard"_s).toString(), u"%1/3"_s.arg(k));
        sources << name << name + u".json"_s;
        shardLogs.insert(FailedLogs(report));
    }

    const TCliRun merged = Run(QStringList { u"merge"_s, u"--into"_s, u"merged"_s } + sources);
    QCOMPARE(merged.exitCode, 1); // failed printings among the merged runs, as publish says it
    const QJsonObject report = ReadJson(Path(u"merged/zembrix-report.json"_s));
    QCOMPARE(report.value(u"format"_s).toString(), u"zembrix-run-report"_s);
    QCOMPARE(PackagesWith(report, u"printed"_s), PackagesWith(oneReport, u"printed"_s));
    QCOMPARE(PackagesWith(report, u"failed"_s), PackagesWith(oneReport, u"failed"_s));
    // Every error log byte for byte as its shard wrote it, and as one machine wrote it but for the time of day the
    // compiler puts in its header.
    const QMap<QString, QByteArray> logs = FailedLogs(report);
    QCOMPARE(logs.size(), 6);
    QCOMPARE(logs, shardLogs);
    QCOMPARE(WithoutTimes(logs), WithoutTimes(FailedLogs(oneReport)));
    // Every error log in the merged folder is one of those packages' (none left over from a clash).
    QStringList named;
    for (const QJsonValue &value : report.value(u"packages"_s).toArray()) {
        const QString log = value.toObject().value(u"errorLog"_s).toString();
        if (!log.isEmpty())
            named << QFileInfo(log).fileName();
    }
    QStringList there = QDir(Path(u"merged"_s)).entryList({ u"*.err"_s }, QDir::Files);
    named.sort();
    there.sort();
    QCOMPARE(there, named);
    QCOMPARE(report.value(u"counts"_s).toObject(), oneReport.value(u"counts"_s).toObject());

    // One JUnit file whose counts add up to the merged report's.
    QXmlStreamReader junit(ReadBytes(Path(u"merged/zembrix-report.xml"_s)));
    QVERIFY(junit.readNextStartElement());
    QCOMPARE(junit.name(), u"testsuites"_s);
    QCOMPARE(junit.attributes().value(u"tests"_s).toInt(), 30);
    QCOMPARE(junit.attributes().value(u"failures"_s).toInt(), 6);
    // Its test cases named as one machine's run names them: by the path below the catalogue's folder.
    const QStringList cases = TestCases(Path(u"merged/zembrix-report.xml"_s));
    QCOMPARE(cases, TestCases(Path(u"one.xml"_s)));
    QCOMPARE(cases.size(), 30);
    for (const QString &testCase : cases)
        QVERIFY2(!testCase.contains(Path(u"lib"_s)), qPrintable(testCase));

    // The same sources again, and the merged folder merged into itself: nothing is added or changed.
    const QMap<QString, QByteArray> before = Files(Path(u"merged"_s));
    const TCliRun again = Run(QStringList { u"merge"_s, u"--into"_s, u"merged"_s, u"merged"_s } + sources);
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains("error logs: 0 added, 0 replaced"), again.err.constData());
    QMap<QString, QByteArray> after = Files(Path(u"merged"_s));
    QCOMPARE(after.keys(), before.keys());
    for (const QString &file : before.keys()) {
        if (!file.startsWith(u"zembrix-report."_s))
            QCOMPARE(after.value(file), before.value(file));
    }
    const QJsonObject again_report = ReadJson(Path(u"merged/zembrix-report.json"_s));
    QCOMPARE(again_report.value(u"packages"_s), report.value(u"packages"_s));
    QCOMPARE(again_report.value(u"counts"_s), report.value(u"counts"_s));

    // Against one machine's run of the same catalogue as the baseline, every failure is known: the merge passes.
    const TCliRun known
        = Run(QStringList { u"merge"_s, u"--into"_s, u"merged"_s, u"--baseline"_s, u"one.json"_s } + sources);
    QVERIFY2(known.exitCode == 0, known.err.constData());
    QVERIFY2(known.err.contains("30 packages: 24 printed, 6 failed: 0 new, 6 known; 0 fixed; 0 left"),
        known.err.constData());
    const QJsonObject compared = ReadJson(Path(u"merged/zembrix-report.json"_s));
    QCOMPARE(compared.value(u"baseline"_s).toObject().value(u"known"_s).toInt(), 6);
    QCOMPARE(compared.value(u"packages"_s).toArray().size(), 30);
}

QStringList TestCliShards::TestCases(const QString &junitFile)
{
    QXmlStreamReader xml(ReadBytes(junitFile));
    QStringList cases;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"testcase"_s)
            cases << xml.attributes().value(u"classname"_s).toString() + u"|"_s
                    + xml.attributes().value(u"name"_s).toString();
    }
    return cases;
}

void TestCliShards::merge_usageAndLockedFolder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("no --into") << QStringList { u"src"_s } << 2 << u"--into"_s;
    QTest::newRow("no source") << QStringList { u"--into"_s, u"out"_s } << 2 << u"SOURCE"_s;
    QTest::newRow("a source not there") << QStringList { u"--into"_s, u"out"_s, u"nowhere"_s } << 2 << u"nowhere"_s;
    QTest::newRow("a bad map") << QStringList { u"--into"_s, u"out"_s, u"--map"_s, u"/srv"_s, u"src"_s } << 2
                               << u"--map"_s;
    QTest::newRow("a publish option") << QStringList { u"--into"_s, u"out"_s, u"--jobs"_s, u"2"_s, u"src"_s } << 2
                                      << u"--jobs"_s;
    QTest::newRow("a report that is not one")
        << QStringList { u"--into"_s, u"out"_s, u"src"_s, u"src/not.json"_s } << 3 << u"not.json"_s;
    QTest::newRow("a folder in use") << QStringList { u"--into"_s, u"locked"_s, u"src"_s } << 3 << u"in use"_s;
}

void TestCliShards::merge_usageAndLockedFolder()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    QVERIFY(WriteBytes(Path(u"src/content.err"_s), "ERROR: no spine\r\n"));
    QVERIFY(WriteBytes(Path(u"src/not.json"_s), "{\"format\": \"something else\", \"version\": 1}"));
    QVERIFY(QDir().mkpath(Path(u"locked"_s)));
    // A run going on in the folder, as publish and the window hold it.
    TQueueJournal running;
    QVERIFY(running.Claim(Path(u"locked/"_s) + TQueueJournal::FileName()));

    const TCliRun run = Run(QStringList { u"merge"_s } + arguments);
    QCOMPARE(run.exitCode, status);
    QVERIFY2(run.err.contains(said.toUtf8()), run.err.constData());
    QVERIFY(!QFile::exists(Path(u"locked/content.err"_s)));
}

QTEST_MAIN(TestCliShards)
#include "tst_clishards.moc"
