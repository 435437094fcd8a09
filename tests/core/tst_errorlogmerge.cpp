/*
 * Builds small logs folders under a temporary directory, merges them with MergeErrorLogs and
 * compares the outcome with expected lists, bytes, times and counters. makeFolder writes a source
 * folder (logs, file times and index lines), and listed reads a folder back as "entry|package"
 * lines, so one comparison covers both the files and the index. The target folder outlives a
 * single merge, and several tests merge into it again to show what a repeat or a later source
 * changes. The path map functions are also tested alone, since a mapped path decides which logs
 * count as one package's.
 */
#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogMerge.h"
#include "logs/ErrorLogs.h"
#include "logs/PackagePathMap.h"
#include "support/Packages.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One error log of a logs folder; a package left empty gives a log without a line in the index.
struct TLog
{
    // The log's file name without ".err", which is also the key of its line in the index.
    QString entry;
    QString package;
    // Written to the file unchanged; whether two logs of one package count as the same depends on
    // these bytes.
    QByteArray bytes;
    int ageSeconds = 3600; // how long before now it was written
};

// Paths are made by plain concatenation, so the folder must end in a separator. With no logs it
// just creates the folder. A failed QVERIFY here leaves only this helper: the test is marked as
// failed, but its remaining lines still run.
void makeFolder(const QString &folder, const QList<TLog> &logs)
{
    // Static, so that all folders made in one run count ages from the same moment. With a fresh
    // time per call, two logs of age 3600 in different folders would differ by the time between
    // the calls, and the row "as old" would test a newer log instead.
    static const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(QDir().mkpath(folder));
    TErrorLogIndex index(folder);
    index.Refresh();
    for (const TLog &log : logs) {
        const QString path = folder + log.entry + u".err"_s;
        QVERIFY(WriteBytes(path, log.bytes));
        QFile file(path);
        // The file must be open for its time to be set. Append keeps the bytes just written, where
        // WriteOnly alone would empty the file.
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.setFileTime(now.addSecs(-log.ageSeconds), QFileDevice::FileModificationTime));
        if (!log.package.isEmpty())
            index.Record(log.entry, log.package);
    }
}

// What the window lists of a folder and what each entry is tied to: "entry|package".
QStringList listed(const QString &folder)
{
    // Sorted here so that the expected lists don't depend on the order in which the logs are
    // found. Ignoring case puts "NOTES (shard-2)" after "notes (cat)"; a plain sort would put the
    // capitals first.
    QStringList entries = FindErrorLogs(folder);
    entries.sort(Qt::CaseInsensitive);
    QStringList result;
    // An entry without a line gives an empty package, so its text ends in the bar, as in "notes|".
    for (const QString &entry : std::as_const(entries))
        result << entry + u'|' + ErrorLogPackage(folder, entry);
    return result;
}

QDateTime modified(const QString &path)
{
    return QFileInfo(path).lastModified();
}

// A log's text as compilers write it, and bytes no text reader would keep: a NUL, a lone CR, bytes that are no
// UTF-8, and more than one chunk of a copy.
QByteArray oddBytes(char seed)
{
    // The _ba literal carries its length, so the bytes after the NUL are part of the array;
    // building it from a plain char pointer would stop at "cut".
    QByteArray bytes = "ERROR: first\r\n\r\nline\rcut\0after NUL\xff\xfe\n"_ba;
    // 307200 bytes of the seed. Logs made with different seeds have the same size and differ only
    // in content, so a mix-up of two logs shows up only when their bytes are compared.
    bytes += QByteArray(300 * 1024, seed);
    return bytes + "\r\nend without a line break";
}

} // namespace

// Merging the logs folders of several shards into one: entries that clash, the index lines, bytes and times kept,
// merging twice, a package's newer log, path maps, logs without a line, and what goes wrong.
class TestErrorLogMerge : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no row sees the folders of
    // another. The merged folder is only named here, not created: unless a test makes it first,
    // the merge has to.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->path() + u"/"_s;
        m_into = m_root + u"merged/"_s;
    }

    void shardFolders_becomeOneFolderTheWindowLists()
    {
        const QString one = u"/cat/Book One/OEBPS/content.opf"_s;
        const QString two = u"/cat/Book Two/OEBPS/content.opf"_s;
        makeFolder(m_root + u"shard-1/"_s,
            { { u"content"_s, one, oddBytes('1') }, { u"alpha"_s, u"/cat/alpha.opf"_s, "alpha\r\n", 60 } });
        makeFolder(m_root + u"shard-2/"_s,
            { { u"content"_s, two, oddBytes('2') }, { u"beta"_s, u"/cat/beta.opf"_s, "beta\r\n", 7200 } });
        // One source is given without a separator at its end and one with it; both forms must
        // work.
        const QStringList sources { m_root + u"shard-1"_s, m_root + u"shard-2/"_s };

        const TErrorLogMerge merged = MergeErrorLogs(m_into, sources);
        QVERIFY2(merged.problems.isEmpty(), qPrintable(merged.problems.join(u'\n')));
        QCOMPARE(merged.added, 4);
        QCOMPARE(merged.renamed, 1);
        // Shard 1 comes first and keeps "content". For the log of shard 2, OEBPS is the same in
        // both package paths, so the next folder up, Book Two, tells them apart. That log counts
        // as added and as renamed, hence 4 and 1.
        const QStringList expected { u"alpha|/cat/alpha.opf"_s, u"beta|/cat/beta.opf"_s, u"content|"_s + one,
            u"content (Book Two)|"_s + two };
        QCOMPARE(listed(m_into), expected);
        const QList<QPair<QString, QString>> copies { { u"shard-1/content"_s, u"content"_s },
            { u"shard-2/content"_s, u"content (Book Two)"_s }, { u"shard-1/alpha"_s, u"alpha"_s },
            { u"shard-2/beta"_s, u"beta"_s } };
        for (const auto &[source, entry] : copies) {
            const QString from = m_root + source + u".err"_s;
            const QString to = m_into + entry + u".err"_s;
            QCOMPARE(ReadBytes(to), ReadBytes(from));
            QCOMPARE(modified(to), modified(from));
        }
        // Hidden files are listed too, so that a temporary file left behind by a copy would raise
        // the count.
        QCOMPARE(QDir(m_into).entryList(QDir::Files | QDir::Hidden).size(), 5); // the logs and the index

        // Merged again, in either order: nothing is added, the index is not written.
        const QByteArray index = ReadBytes(ErrorLogIndexPath(m_into));
        // In the reversed order, shard 2 offers its "content" while that entry belongs to Book
        // One. It still has to be found as unchanged under "content (Book Two)", which works only
        // if logs are matched by package and not by entry.
        for (const QStringList &again : { sources, QStringList { sources[1], sources[0] } }) {
            const TErrorLogMerge repeat = MergeErrorLogs(m_into, again);
            QVERIFY2(repeat.problems.isEmpty(), qPrintable(repeat.problems.join(u'\n')));
            QCOMPARE(repeat.unchanged, 4);
            QCOMPARE(repeat.Merged(), 0);
            QCOMPARE(ReadBytes(ErrorLogIndexPath(m_into)), index);
            QCOMPARE(listed(m_into), expected);
        }

        // A package that compiles afterwards takes its merged log away, as one of a print run's own.
        QCOMPARE(ClearErrorLogsOf(m_into, two), QStringList { u"content (Book Two)"_s });
        QVERIFY(!QFileInfo::exists(m_into + u"content (Book Two).err"_s));
    }

    void samePackageInTwoSources_theLaterFailureCounts_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // of the second source's log; the first's is "first"
        QTest::addColumn<int>("age"); // of the second source's log; the first's is 3600
        QTest::addColumn<QString>("outcome");
        // This log is newer (60 seconds old against 3600) and still counts as unchanged: equal
        // bytes outweigh the time.
        QTest::newRow("same bytes") << "first"_ba << 60 << u"unchanged"_s;
        QTest::newRow("newer") << "second"_ba << 60 << u"replaced"_s;
        QTest::newRow("older") << "second"_ba << 7200 << u"superseded"_s;
        // On a tie the log already in the merged folder stays.
        QTest::newRow("as old") << "second"_ba << 3600 << u"superseded"_s;
    }

    void samePackageInTwoSources_theLaterFailureCounts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, age);
        QFETCH(QString, outcome);
        const QString package = u"/cat/Book/content.opf"_s;
        makeFolder(m_root + u"a/"_s, { { u"content"_s, package, "first", 3600 } });
        // Listed under another entry in its own folder: the package, not the name, makes it the same.
        makeFolder(m_root + u"b/"_s, { { u"content (Book)"_s, package, bytes, age } });
        QCOMPARE(MergeErrorLogs(m_into, { m_root + u"a"_s }).added, 1);

        const TErrorLogMerge merged = MergeErrorLogs(m_into, { m_root + u"b"_s });
        QVERIFY(merged.problems.isEmpty());
        // Turns the row's outcome into the counter it names. That counter must be 1 and the sum of
        // all four must be 1 as well, which proves the other three are zero.
        const QHash<QString, int> counts { { u"unchanged"_s, merged.unchanged }, { u"replaced"_s, merged.replaced },
            { u"superseded"_s, merged.superseded }, { u"added"_s, merged.added } };
        QCOMPARE(counts.value(outcome), 1);
        QCOMPARE(merged.unchanged + merged.replaced + merged.superseded + merged.added, 1);
        // Even when the second log replaces the first, the entry stays "content"; the name
        // "content (Book)" from the second source is not carried over.
        QCOMPARE(listed(m_into), QStringList { u"content|"_s + package });
        QCOMPARE(ReadBytes(m_into + u"content.err"_s), outcome == u"replaced"_s ? bytes : "first"_ba);
    }

    void mapPackagePath_data()
    {
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mapped");
        QTest::newRow("a mount point") << u"/mnt/a/cat=/srv/cat"_s << u"/mnt/a/cat/Book/content.opf"_s
                                       << u"/srv/cat/Book/content.opf"_s;
        QTest::newRow("with separators at the ends")
            << u"/mnt/a/cat/=/srv/cat/"_s << u"/mnt/a/cat/x.opf"_s << u"/srv/cat/x.opf"_s;
        // The separator that FROM takes away is put back: "/mnt/a/x.opf" becomes "/srv/x.opf", not
        // "/srvx.opf".
        QTest::newRow("FROM with, TO without its separator")
            << u"/mnt/a/=/srv"_s << u"/mnt/a/x.opf"_s << u"/srv/x.opf"_s;
        QTest::newRow("the root") << u"/=/srv/"_s << u"/cat/x.opf"_s << u"/srv/cat/x.opf"_s;
        QTest::newRow("only at a folder boundary")
            << u"/mnt/cat=/srv/cat"_s << u"/mnt/catalogue/x.opf"_s << u"/mnt/catalogue/x.opf"_s;
        QTest::newRow("letter case counts") << u"/Mnt/cat=/srv/cat"_s << u"/mnt/cat/x.opf"_s << u"/mnt/cat/x.opf"_s;
        // The rest of the path takes on the separators of TO, so "\Book One\a.opf" becomes "/Book
        // One/a.opf". Where FROM and TO both use slashes, a backslash is part of a name and is
        // kept, as a later row checks.
        QTest::newRow("a Windows machine's paths here")
            << u"Z:\\cat=/srv/cat"_s << u"Z:\\cat\\Book One\\a.opf"_s << u"/srv/cat/Book One/a.opf"_s;
        QTest::newRow("a drive by itself") << u"Z:=/srv/z"_s << u"Z:\\cat\\a.opf"_s << u"/srv/z/cat/a.opf"_s;
        QTest::newRow("paths from here for a Windows machine")
            << u"/srv/cat=C:\\Cat"_s << u"/srv/cat/Book/a.opf"_s << u"C:\\Cat\\Book\\a.opf"_s;
        QTest::newRow("a backslash in a name stays") << u"/a=/b"_s << u"/a/x\\y.opf"_s << u"/b/x\\y.opf"_s;
        // The text is split at its first equals sign, so TO may contain more of them but FROM
        // cannot.
        QTest::newRow("an equals sign in TO") << u"/a=/b=c"_s << u"/a/x.opf"_s << u"/b=c/x.opf"_s;
    }

    void mapPackagePath()
    {
        QFETCH(QString, map);
        QFETCH(QString, path);
        QFETCH(QString, mapped);
        QString error;
        const std::optional<TPathMap> parsed = ParsePathMap(map, error);
        QVERIFY2(parsed.has_value(), qPrintable(error));
        QCOMPARE(MapPackagePath(path, { *parsed }), mapped);
    }

    void parsePathMap_refusesWhatIsNoMap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("no equals sign") << u"/mnt/cat"_s << u"give FROM=TO"_s;
        QTest::newRow("empty") << QString() << u"give FROM=TO"_s;
        QTest::newRow("no FROM") << u"=/srv"_s << u"FROM is empty"_s;
        QTest::newRow("no TO") << u"/mnt="_s << u"TO is empty"_s;
    }

    void parsePathMap_refusesWhatIsNoMap()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QString message;
        QVERIFY(!ParsePathMap(text, message).has_value());
        // The message must give the reason and also quote the refused text, which for the empty
        // text is a pair of quotation marks with nothing between them.
        QVERIFY2(message.contains(error) && message.contains(u'"' + text + u'"'), qPrintable(message));
    }

    // Machines that mount the catalogue in different places: with maps, their failures of one package are one.
    void maps_makeOnePackageOfTwoMounts()
    {
        makeFolder(m_root + u"linux/"_s, { { u"a"_s, u"/mnt/x/cat/Book/a.opf"_s, "log" } });
        makeFolder(m_root + u"windows/"_s, { { u"a"_s, u"Z:\\cat\\Book\\a.opf"_s, "log" } });
        // Each map fits the paths of one source only and leaves the other's alone. Both logs end
        // up with /srv/cat/Book/a.opf, and that mapped path is what the merged index records.
        const QList<TPathMap> maps { { u"/mnt/x/cat"_s, u"/srv/cat"_s }, { u"Z:\\cat"_s, u"/srv/cat"_s } };
        const TErrorLogMerge merged = MergeErrorLogs(m_into, { m_root + u"linux"_s, m_root + u"windows"_s }, maps);
        QVERIFY(merged.problems.isEmpty());
        QCOMPARE(merged.added, 1);
        QCOMPARE(merged.unchanged, 1);
        QCOMPARE(listed(m_into), QStringList { u"a|/srv/cat/Book/a.opf"_s });
    }

    // Logs without a line came from elsewhere: none replaces another, and a package's log takes none over.
    void logsWithoutLine_neverReplaceOneAnother()
    {
        makeFolder(m_root + u"shard-1/"_s, { { u"notes"_s, QString(), "one" } });
        makeFolder(m_root + u"shard-2/"_s, { { u"NOTES"_s, QString(), "two" } });
        makeFolder(m_root + u"shard-3/"_s, { { u"notes"_s, u"/cat/notes.opf"_s, "three" } });
        // A line whose log is gone must not tie a log merged under its entry to its package.
        makeFolder(m_into, {});
        ErrorLogIndex(m_into).Record(u"notes (shard-2)"_s, u"/gone/notes.opf"_s);
        // The order decides the names. Shard 1 takes "notes". The "NOTES" of shard 2 clashes with
        // it when case is ignored and, having no package path, is told apart by its source folder.
        // Shard 3 has a package but finds "notes" held by a log without a line, so its folder
        // "cat" is added.
        const QStringList sources { m_root + u"shard-1"_s, m_root + u"shard-2"_s, m_root + u"shard-3"_s };

        const TErrorLogMerge merged = MergeErrorLogs(m_into, sources);
        QVERIFY2(merged.problems.isEmpty(), qPrintable(merged.problems.join(u'\n')));
        QCOMPARE(merged.added, 3);
        QCOMPARE(merged.withoutPackage, 2);
        QCOMPARE(merged.renamed, 2);
        QCOMPARE(listed(m_into), (QStringList { u"notes|"_s, u"notes (cat)|/cat/notes.opf"_s, u"NOTES (shard-2)|"_s }));
        QCOMPARE(ReadBytes(m_into + u"notes.err"_s), "one"_ba);
        QCOMPARE(ReadBytes(m_into + u"NOTES (shard-2).err"_s), "two"_ba);
        QCOMPARE(ReadBytes(m_into + u"notes (cat).err"_s), "three"_ba);

        const TErrorLogMerge repeat = MergeErrorLogs(m_into, sources);
        // Logs without a line are recognised as well: "NOTES" is found again under "NOTES
        // (shard-2)", although "notes" itself holds other bytes.
        QCOMPARE(repeat.unchanged, 3);
        QCOMPARE(repeat.Merged(), 0);
        QCOMPARE(FindErrorLogs(m_into).size(), 3);
    }

    void problems_areCollectedAndTheRestIsMerged()
    {
        makeFolder(m_root + u"good/"_s, { { u"a"_s, u"/cat/a.opf"_s, "a" } });
        makeFolder(m_root + u"badindex/"_s, { { u"b"_s, u"/cat/b.opf"_s, "b" } });
        QVERIFY(QFile::remove(ErrorLogIndexPath(m_root + u"badindex/"_s)));
        // A folder in place of the index file makes opening it fail whatever rights the user has.
        // The log b is then left out altogether rather than merged as one without a package.
        QVERIFY(QDir().mkpath(ErrorLogIndexPath(m_root + u"badindex/"_s)));
        QVERIFY(WriteBytes(m_root + u"file"_s, "not a folder"));

        // Problems are expected in the order of the sources, and the good source after them is
        // still merged. The merged folder given as its own source is reported as skipped, not as a
        // problem.
        const TErrorLogMerge merged = MergeErrorLogs(
            m_into, { m_root + u"missing"_s, m_root + u"file"_s, m_root + u"badindex"_s, m_root + u"good"_s, m_into });
        QCOMPARE(merged.problems,
            (QStringList { u"Cannot open folder "_s + QDir::toNativeSeparators(m_root + u"missing/"_s),
                u"Cannot open folder "_s + QDir::toNativeSeparators(m_root + u"file/"_s),
                u"Cannot open file "_s + ErrorLogIndexPath(QDir::toNativeSeparators(m_root + u"badindex/"_s)) }));
        QCOMPARE(merged.skipped, QStringList { QDir::toNativeSeparators(m_into) });
        QCOMPARE(merged.added, 1);
        QCOMPARE(listed(m_into), QStringList { u"a|/cat/a.opf"_s });

        // A folder cannot be created below a plain file. This ends the merge with a single
        // problem, before any log is copied.
        const TErrorLogMerge noFolder = MergeErrorLogs(m_root + u"file/sub"_s, { m_root + u"good"_s });
        QCOMPARE(noFolder.problems.size(), 1);
        QVERIFY2(noFolder.problems[0].startsWith(u"Cannot create folder "_s), qPrintable(noFolder.problems[0]));
        QCOMPARE(noFolder.Merged(), 0);
    }

    void folderThatCannotBeWritten_failsEachLogAndLeavesNoPart()
    {
        makeFolder(m_root + u"good/"_s, { { u"a"_s, u"/cat/a.opf"_s, "a" }, { u"b"_s, u"/cat/b.opf"_s, "b" } });
        makeFolder(m_into, {});
        // The code under test reads the sources as an unprivileged user (in root's group).
        for (const QString &path : { m_dir->path(), m_root + u"good"_s })
            QVERIFY(QFile::setPermissions(path,
                QFile::permissions(path) | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                    | QFileDevice::ExeOther));
        for (const QString &name : QDir(m_root + u"good"_s).entryList(QDir::Files))
            QVERIFY(QFile::setPermissions(m_root + u"good/"_s + name,
                QFile::permissions(m_root + u"good/"_s + name) | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // Declared outside the block so that the result can be checked after the read-only state
        // has ended. The last merge of this test needs the folder writable again.
        TErrorLogMerge merged;
        {
            TReadOnlyFolder readOnly(m_into);
            VERIFY_READ_ONLY_FOLDER(readOnly);
            merged = MergeErrorLogs(m_into, { m_root + u"good"_s });
        }
        QVERIFY2(merged.failed == 2, qPrintable(merged.problems.join(u'\n')));
        QCOMPARE(merged.Merged(), 0);
        QCOMPARE(merged.problems.first(), u"Cannot create file "_s + QDir::toNativeSeparators(m_into) + u"a.err"_s);
        QVERIFY(QDir(m_into).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // The failed attempt leaves nothing that hinders a later one: the same merge now adds both
        // logs.
        QCOMPARE(MergeErrorLogs(m_into, { m_root + u"good"_s }).added, 2);
    }

private:
    // Owns the directory tree; replacing or destroying it deletes everything a test has written.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends in a separator, as does m_into, because names are appended to both directly.
    QString m_root;
    QString m_into;
};

// Supplies a main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestErrorLogMerge)
#include "tst_errorlogmerge.moc"
