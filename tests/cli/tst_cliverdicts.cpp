// The batch command's verdicts on catalogues that others made: names that are no text, two files whose names
// differ only in letter case, a list read from a pipe, a catalogue with nothing in it, error log names too long
// for the file system, a merge whose later run printed what an earlier one failed. Nothing may be passed over
// while the command says all went well.
#include "support/CliProcess.h"
#include "support/Packages.h"
#include "support/Standin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <thread>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

class TestCliVerdicts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void namesThatAreNoText_failWithAnErrorLog_data();
    void namesThatAreNoText_failWithAnErrorLog();
    void namesThatAreNoText_inListFailedAndMerge();
    void twoFilesDifferingInCase_areTwoPackages();
    void fromPipe_isReadToItsEnd();
    void nothingFound_hasItsOwnStatus_data();
    void nothingFound_hasItsOwnStatus();
    void longNamesAndUnwritableLogs_neverStopTheRun();
    void merge_printedLaterRemovesTheOldErrorLog();

private:
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    QByteArray BytePath(const QByteArray &relative) const { return QFile::encodeName(m_dir->path()) + '/' + relative; }
    TCliRun Run(const QStringList &arguments) { return RunCli(CliPath(), arguments, m_dir->path(), m_environment); }
    TCliRun Publish(const QStringList &arguments)
    {
        return Run(QStringList { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s } + arguments);
    }
    /// Writes a package file at a path given as bytes (which Qt could not name), with its folders.
    bool WriteRaw(const QByteArray &relative) const;
    static QJsonObject ReadJson(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_environment;
};

void TestCliVerdicts::initTestCase()
{
    QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI names the batch command");
    QVERIFY2(!StandinPath().isEmpty(), "ZEMBRIX_STANDIN names the stand-in compiler");
}

void TestCliVerdicts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(Path(u"compiler"_s)));
    QVERIFY(!InstallStandin(Path(u"compiler"_s)).isEmpty());
    m_environment = CliEnvironment(Path(u"cache"_s));
}

void TestCliVerdicts::cleanup()
{
    m_dir.reset();
}

bool TestCliVerdicts::WriteRaw(const QByteArray &relative) const
{
#ifdef Q_OS_WIN
    Q_UNUSED(relative)
    return false;
#else
    const QByteArray path = BytePath(relative);
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        if (::mkdir(path.left(slash).constData(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        return false;
    const QByteArray text = "<?xml version=\"1.0\"?><package/>\n";
    const bool written = ::write(file, text.constData(), static_cast<size_t>(text.size())) == text.size();
    return ::close(file) == 0 && written;
#endif
}

QJsonObject TestCliVerdicts::ReadJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void TestCliVerdicts::namesThatAreNoText_failWithAnErrorLog_data()
{
    QTest::addColumn<QList<QByteArray>>("files"); // below cat/, beside a package that prints
    QTest::addColumn<QStringList>("shown"); // how the run names them, in the order of their bytes
    QTest::addColumn<QStringList>("arguments");

    const QStringList folder { u"cat"_s };
    QTest::newRow("Latin-1 file name") << QList<QByteArray> { "Caf\xe9.opf" } << QStringList { u"Caf\\xE9.opf"_s }
                                       << folder;
    QTest::newRow("two names that read alike") << QList<QByteArray> { "Caf\xe8.opf", "Caf\xe9.opf" }
                                               << QStringList { u"Caf\\xE8.opf"_s, u"Caf\\xE9.opf"_s } << folder;
    QTest::newRow("folder name, its packages below") << QList<QByteArray> { "Fran\xe7"
                                                                            "ais/a.opf",
        "Fran\xe7"
        "ais/deep/b.opf" } << QStringList { u"Fran\\xE7ais/a.opf"_s, u"Fran\\xE7ais/deep/b.opf"_s }
                                                     << folder;
    QTest::newRow("stray continuation byte")
        << QList<QByteArray> { "\x80x.opf" } << QStringList { u"\\x80x.opf"_s } << folder;
    QTest::newRow("overlong slash") << QList<QByteArray> { "a\xc0\xaf.opf" } << QStringList { u"a\\xC0\\xAF.opf"_s }
                                    << folder;
    QTest::newRow("encoded surrogate, valid UTF-8 kept")
        << QList<QByteArray> { "\xc3\xa9\xed\xa0\x80.opf" } << QStringList { u"\u00e9\\xED\\xA0\\x80.opf"_s } << folder;
    QTest::newRow("as the only shard") << QList<QByteArray> { "Caf\xe9.opf" } << QStringList { u"Caf\\xE9.opf"_s }
                                       << QStringList { u"--shard"_s, u"1/1"_s, u"cat"_s };
}

void TestCliVerdicts::namesThatAreNoText_failWithAnErrorLog()
{
#ifdef Q_OS_WIN
    QSKIP("every file name on Windows is text");
#endif
    QFETCH(QList<QByteArray>, files);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, arguments);
    for (const QByteArray &file : files)
        QVERIFY(WriteRaw("cat/" + file));
    QVERIFY(WriteValidPackage(Path(u"cat/good.opf"_s)));

    const TCliRun run = Publish(QStringList { u"--report"_s, u"run.json"_s } + arguments);
    QCOMPARE(run.exitCode, 1);
    const QString total = QString::number(files.size() + 1);
    QVERIFY2(
        run.ErrLines().last().startsWith(u"%1 packages: 1 printed, %2 failed, 0 left ("_s.arg(total).arg(files.size())),
        run.err.constData());

    const QJsonObject report = ReadJson(Path(u"run.json"_s));
    QStringList failed;
    for (const QJsonValue &value : report.value(u"packages"_s).toArray()) {
        const QJsonObject record = value.toObject();
        if (record.value(u"outcome"_s).toString() != u"failed"_s)
            continue;
        const QString path = record.value(u"path"_s).toString();
        failed << path.mid(QDir::toNativeSeparators(Path(u"cat/"_s)).size());
        // Each has an error log of its own that says why, and the run's line names it.
        QFile log(record.value(u"errorLog"_s).toString());
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains(u"not text in this system's encoding"_s));
        QVERIFY(text.contains(path));
        QVERIFY(run.err.contains((u"FAILED "_s + path).toUtf8()));
    }
    failed.sort();
    QCOMPARE(failed, shown);
    QCOMPARE(QDir(Path(u"logs"_s)).entryList({ u"*.err"_s }).size(), files.size());
}

void TestCliVerdicts::namesThatAreNoText_inListFailedAndMerge()
{
#ifdef Q_OS_WIN
    QSKIP("every file name on Windows is text");
#endif
    QVERIFY(WriteRaw("cat/Caf\xe9.opf"));
    QVERIFY(WriteValidPackage(Path(u"cat/good.opf"_s)));
    const TCliRun list = Run({ u"list"_s, u"cat"_s });
    QCOMPARE(list.exitCode, 1);
    QCOMPARE(list.OutLines(), QStringList { QDir::toNativeSeparators(Path(u"cat/good.opf"_s)) });
    QVERIFY2(list.err.contains("cat/Caf\\xE9.opf: the name is not text"), list.err.constData());

    // A line of --from that is no text is refused, naming the line.
    QVERIFY(WriteBytes(Path(u"paths.txt"_s), "cat/good.opf\ncat/Caf\xe9.opf\n"));
    const TCliRun from = Run({ u"list"_s, u"--from"_s, u"paths.txt"_s });
    QCOMPARE(from.exitCode, 2);
    QVERIFY2(from.err.contains("line 2: cat/Caf\\xE9.opf is not text"), from.err.constData());

    // An error log of such a name, put there by someone else: listed by failed, and never merged in silence.
    QVERIFY(WriteRaw("logs/caf\xe9.err"));
    const TCliRun failed = Run({ u"failed"_s, u"--logs"_s, u"logs"_s });
    QCOMPARE(failed.exitCode, 0);
    QVERIFY2(failed.out.contains("caf\\xE9\t"), failed.out.constData());
    QVERIFY(failed.err.contains("caf\\xE9.err"));
    const TCliRun merge = Run({ u"merge"_s, u"--into"_s, u"merged"_s, u"logs"_s });
    QCOMPARE(merge.exitCode, 3);
    QVERIFY2(merge.err.contains("caf\\xE9.err: not merged"), merge.err.constData());
}

void TestCliVerdicts::twoFilesDifferingInCase_areTwoPackages()
{
    QVERIFY(WriteValidPackage(Path(u"cat/Book.opf"_s)));
    QVERIFY(WriteBrokenPackage(Path(u"cat/book.opf"_s), TPackageFault::NoSpine));
    if (QDir(Path(u"cat"_s)).entryList({ u"*.opf"_s }, QDir::Files).size() != 2)
        QSKIP("this file system ignores letter case: the two names are one file");

    const TCliRun list = Run({ u"list"_s, u"cat"_s });
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.OutLines().size(), 2);
    const TCliRun run = Publish({ u"--report"_s, u"run.json"_s, u"cat"_s });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.ErrLines().last().startsWith(u"2 packages: 1 printed, 1 failed, 0 left ("_s), run.err.constData());
    QCOMPARE(ReadJson(Path(u"run.json"_s)).value(u"packages"_s).toArray().size(), 2);
    QVERIFY(!QFile::exists(Path(u"logs/Zembrix.queue"_s)));
    // The same two named one by one.
    const TCliRun given = Publish({ u"cat/book.opf"_s, u"cat/Book.opf"_s });
    QVERIFY2(given.ErrLines().last().startsWith(u"2 packages: 1 printed, 1 failed, 0 left ("_s), given.err.constData());
}

void TestCliVerdicts::fromPipe_isReadToItsEnd()
{
#ifdef Q_OS_WIN
    QSKIP("named pipes of this test are POSIX's");
#else
    QVERIFY(WriteValidPackage(Path(u"cat/a.opf"_s)));
    QVERIFY(WriteBrokenPackage(Path(u"cat/b.opf"_s), TPackageFault::NoSpine));
    const QByteArray fifo = QFile::encodeName(Path(u"paths.fifo"_s));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // A command that stops reading early must fail the test, not end it.
    ::signal(SIGPIPE, SIG_IGN);
    // The writer waits until the command opens the pipe, then writes slowly, as a search feeding it would.
    std::thread writer([fifo] {
        // Not blocking on the open, so that a command that never opens the pipe cannot hang the test.
        int out = -1;
        for (int tries = 0; out < 0 && tries < 600; ++tries) {
            out = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (out < 0)
                ::usleep(100000);
        }
        if (out < 0)
            return;
        ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK);
        for (const QByteArray &line : { QByteArray("cat/a.opf\n"), QByteArray("cat/b.opf\n") }) {
            ::usleep(200000);
            if (::write(out, line.constData(), static_cast<size_t>(line.size())) != line.size())
                break;
        }
        ::close(out);
    });
    const TCliRun run = Publish({ u"--from"_s, u"paths.fifo"_s });
    writer.join();
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.ErrLines().last().startsWith(u"2 packages: 1 printed, 1 failed, 0 left ("_s), run.err.constData());
#endif
}

void TestCliVerdicts::nothingFound_hasItsOwnStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");

    const QStringList publish { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s };
    QTest::newRow("publish, empty folder") << publish + QStringList { u"empty"_s } << 4;
    QTest::newRow("list, empty folder") << QStringList { u"list"_s, u"empty"_s } << 4;
    QTest::newRow("publish, --allow-empty") << publish + QStringList { u"--allow-empty"_s, u"empty"_s } << 0;
    QTest::newRow("list, --allow-empty") << QStringList { u"list"_s, u"--allow-empty"_s, u"empty"_s } << 0;
    QTest::newRow("publish, shards of one folder") << publish + QStringList { u"--shard"_s, u"1/1"_s, u"empty"_s } << 4;
    // One package, eight shards: seven of them are empty, and that is no fault of the catalogue's.
    for (int shard = 1; shard <= 8; ++shard)
        QTest::addRow("list, shard %d/8 of one package", shard)
            << QStringList { u"list"_s, u"--shard"_s, u"%1/8"_s.arg(shard), u"cat"_s } << 0;
    QTest::newRow("publish, empty shard") << publish + QStringList { u"--shard"_s, u"2/2"_s, u"cat"_s } << -1;
}

void TestCliVerdicts::nothingFound_hasItsOwnStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QVERIFY(QDir().mkpath(Path(u"empty/sub"_s)));
    QVERIFY(WriteValidPackage(Path(u"cat/only.opf"_s)));
    const TCliRun run = Run(arguments);
    if (status >= 0) {
        QCOMPARE(run.exitCode, status);
    } else {
        // Whichever shard the package falls in: 0 both ways.
        QCOMPARE(run.exitCode, 0);
    }
    if (run.exitCode == 4)
        QVERIFY2(run.err.contains("no package files (.opf) in the PATHs given"), run.err.constData());
}

void TestCliVerdicts::longNamesAndUnwritableLogs_neverStopTheRun()
{
    // Two failed packages of one name of 250 characters in two folders: their entries cannot both be the name, and
    // the one told apart by its folder would be too long for a file name.
    const QString name = QString(250, u'x');
    QVERIFY(WriteBrokenPackage(Path(u"cat/One/%1.opf"_s.arg(name)), TPackageFault::NoSpine));
    QVERIFY(WriteBrokenPackage(Path(u"cat/Two/%1.opf"_s.arg(name)), TPackageFault::NoManifest));
    // And a package whose error log cannot be written: a folder stands where it would go.
    QVERIFY(WriteBrokenPackage(Path(u"cat/Blocked.opf"_s), TPackageFault::NoSpine));
    QVERIFY(QDir().mkpath(Path(u"logs/Blocked.err"_s)));
    QVERIFY(WriteValidPackage(Path(u"cat/Zoo.opf"_s)));

    const TCliRun run = Publish({ u"--jobs"_s, u"1"_s, u"--report"_s, u"run.json"_s, u"cat"_s });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.ErrLines().last().startsWith(u"4 packages: 1 printed, 3 failed, 0 left ("_s), run.err.constData());
    QVERIFY2(run.err.contains("FAILED " + QDir::toNativeSeparators(Path(u"cat/Blocked.opf"_s)).toUtf8()
                 + ": no error log: Cannot create file"),
        run.err.constData());
    // Nothing is left for a --resume to stumble over.
    QVERIFY(!QFile::exists(Path(u"logs/Zembrix.queue"_s)));
    QStringList logs = QDir(Path(u"logs"_s)).entryList({ u"*.err"_s }, QDir::Files);
    QCOMPARE(logs.size(), 2);
    for (const QString &log : logs) {
        QVERIFY2(log.toUtf8().size() <= 255, qPrintable(log));
        QVERIFY(log.startsWith(name.left(200)));
    }
    QVERIFY(logs.at(0) != logs.at(1));

    // Failing again, each package takes its own entry again.
    const TCliRun again = Publish({ u"cat/One"_s, u"cat/Two"_s });
    QCOMPARE(again.exitCode, 1);
    QStringList after = QDir(Path(u"logs"_s)).entryList({ u"*.err"_s }, QDir::Files);
    QCOMPARE(after, logs);
}

void TestCliVerdicts::merge_printedLaterRemovesTheOldErrorLog()
{
    QVERIFY(WriteBrokenPackage(Path(u"cat/x.opf"_s), TPackageFault::NoSpine));
    QVERIFY(WriteBrokenPackage(Path(u"cat/y.opf"_s), TPackageFault::NoSpine));
    const QStringList publish { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s };
    QCOMPARE(Run(publish + QStringList { u"A"_s, u"--report"_s, u"A.json"_s, u"cat"_s }).exitCode, 1);
    // Mended, x prints in a later run; y fails again.
    QVERIFY(WriteValidPackage(Path(u"cat/x.opf"_s)));
    QThread::msleep(20);
    QCOMPARE(Run(publish + QStringList { u"B"_s, u"--report"_s, u"B.json"_s, u"cat"_s }).exitCode, 1);

    const TCliRun merge = Run({ u"merge"_s, u"--into"_s, u"M"_s, u"A"_s, u"B"_s, u"A.json"_s, u"B.json"_s });
    QCOMPARE(merge.exitCode, 1);
    QVERIFY2(merge.err.contains("2 packages: 1 printed, 1 failed, 0 left"), merge.err.constData());
    const TCliRun failed = Run({ u"failed"_s, u"--logs"_s, u"M"_s });
    QCOMPARE(failed.OutLines().size(), 1);
    QVERIFY2(failed.OutLines().first().startsWith(u"y\t"_s), failed.out.constData());
    QCOMPARE(QDir(Path(u"M"_s)).entryList({ u"*.err"_s }, QDir::Files), QStringList { u"y.err"_s });
}

QTEST_GUILESS_MAIN(TestCliVerdicts)
#include "tst_cliverdicts.moc"
