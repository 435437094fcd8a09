/*
 * Pins down how packages are divided among shards. ShardKey reduces a package path to the part
 * below the search argument, ShardHash turns that key into a 64-bit number, ShardOf maps the
 * number to a shard from 1 to the count, and TShard::Holds answers for one shard directly from the
 * paths. ParseShard reads the K/N text that names a shard. The tests go from fixed values for
 * single keys to a real search through a temporary tree, then to the spread of 100000 generated
 * paths that never touch the disk.
 */
#include "queue/PackageQueue.h"
#include "queue/PackageShard.h"
#include "support/FileSearch.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Every package below `folder` with the key it is placed by, found as the batch command finds them.
QHash<QString, QString> keysBelow(const QString &folder)
{
    // Indexed by the path below the folder with / as separator, so that searches of the same tree
    // from two places can be compared as whole maps.
    QHash<QString, QString> keys;
    const bool stop = false;
    // The argument ends in a separator, so cutting off its length leaves a relative path without a
    // leading one.
    const QString argument = NativeFolder(folder);
    FindFileNames(
        argument, PackageMask(), true,
        [&](const QString &here, const QStringList &names) {
            for (const QString &name : names) {
                // The folder handed to the callback already ends in a separator, so the name is
                // simply appended.
                const QString path = here + name;
                keys.insert(QDir::fromNativeSeparators(path.mid(argument.size())), ShardKey(argument, path));
            }
        },
        {}, stop);
    return keys;
}

} // namespace

// Splitting a catalogue into shards: the fixed hash, the key a package is placed by, reading K/N, and the spread
// over shards of catalogues shaped as real ones are.
class TestPackageShard : public QObject
{
    Q_OBJECT

private slots:
    void hash_isFixedForGood_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint64>("hash");
        // Computed apart from this code; a change here moves packages between shards on mixed versions.
        QTest::newRow("empty") << QString() << quint64(0xefd01f60ba992926ULL);
        QTest::newRow("one letter") << u"a"_s << quint64(0x82a2a958a9bece5bULL);
        QTest::newRow("file name") << u"content.opf"_s << quint64(0xbc5f37493d48e81aULL);
        QTest::newRow("relative path") << u"Book One/OEBPS/content.opf"_s << quint64(0x937aba42249c4a3fULL);
        // The last character before .opf is a surrogate pair in the QString. Encoding each half by
        // itself would give other bytes and so another hash.
        QTest::newRow("two, three and four UTF-8 bytes") << u"Bücher/Grüße €/𝄞.opf"_s << quint64(0x4e7e06ca07b6c2e0ULL);
        // Half a pair has no UTF-8 form, yet such a key still needs one fixed hash.
        QTest::newRow("a lone surrogate counts as U+FFFD") << QString(QChar(0xD800)) << quint64(0xcf0b301fe2a776cdULL);
    }

    void hash_isFixedForGood()
    {
        QFETCH(QString, key);
        QFETCH(quint64, hash);
        QCOMPARE(ShardHash(key), hash);
        // Shards count from 1, hence the added one. For "a" the hash ends in 5b, its remainder by
        // 8 is 3, and the shard is 4.
        QCOMPARE(ShardOf(key, 8), static_cast<int>(hash % 8) + 1);
    }

    void shardKey_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("key");
        QTest::newRow("folder argument") << u"/mnt/cat/"_s << u"/mnt/cat/Book One/OEBPS/content.opf"_s
                                         << u"Book One/OEBPS/content.opf"_s;
        QTest::newRow("folder argument without its separator")
            << u"/mnt/cat"_s << u"/mnt/cat/Book One/content.opf"_s << u"Book One/content.opf"_s;
        // Nothing is left below an argument that is the package itself, so the file name serves as
        // the key.
        QTest::newRow("file argument: its name")
            << u"/mnt/cat/Book One/content.opf"_s << u"/mnt/cat/Book One/content.opf"_s << u"content.opf"_s;
        QTest::newRow("the root folder") << u"/"_s << u"/book.opf"_s << u"book.opf"_s;
        // A plain text comparison would accept /mnt/cat as the start and leave "alogue/book.opf".
        // The match has to end at a separator; otherwise the name alone is used.
        QTest::newRow("a folder whose name begins alike is not the argument")
            << u"/mnt/cat"_s << u"/mnt/catalogue/book.opf"_s << u"book.opf"_s;
        QTest::newRow("letter case is kept") << u"/cat/"_s << u"/cat/Book/A.OPF"_s << u"Book/A.OPF"_s;
#ifdef Q_OS_WIN
        // With / in every key, a catalogue gets the same shards on Windows as on other systems.
        QTest::newRow("Windows separators become /")
            << u"C:\\Cat\\"_s << u"C:\\Cat\\Book One\\content.opf"_s << u"Book One/content.opf"_s;
        QTest::newRow("a drive root") << u"D:\\"_s << u"D:\\Book\\a.opf"_s << u"Book/a.opf"_s;
        // The argument is matched without regard to case here, but the key keeps the letters of
        // the package path.
        QTest::newRow("letter case of the argument") << u"c:\\cat"_s << u"C:\\Cat\\b\\a.opf"_s << u"b/a.opf"_s;
        QTest::newRow("either separator") << u"C:/Cat/"_s << u"C:\\Cat\\b\\a.opf"_s << u"b/a.opf"_s;
#else
        // Converting the backslash would make this key a/b/c.opf, which is the key of a different
        // file.
        QTest::newRow("a backslash is part of a name here") << u"/cat/"_s << u"/cat/a\\b/c.opf"_s << u"a\\b/c.opf"_s;
#endif
    }

    void shardKey()
    {
        QFETCH(QString, argument);
        QFETCH(QString, package);
        QFETCH(QString, key);
        QCOMPARE(ShardKey(argument, package), key);
        // Placing a package without making its key string gives the same shard, and only that one.
        for (const int count : { 1, 2, 5, 8 }) {
            // Every shard number that claims the package is collected, so comparing with a list of
            // one catches both a package claimed twice and one claimed by no shard.
            QList<int> holding;
            for (int number = 1; number <= count; ++number) {
                if (TShard { number, count }.Holds(argument, package))
                    holding << number;
            }
            QCOMPARE(holding, QList<int> { ShardOf(key, count) });
        }
    }

    void parseShard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("error"); // part of the message when refused
        QTest::newRow("first of eight") << u"1/8"_s << 1 << 8 << QString();
        QTest::newRow("last of eight") << u"8/8"_s << 8 << 8 << QString();
        QTest::newRow("one shard") << u"1/1"_s << 1 << 1 << QString();
        QTest::newRow("leading zeros") << u"02/08"_s << 2 << 8 << QString();
        const QString form = u"give K/N"_s;
        // QString::toInt would accept a plus sign and surrounding blanks, so the form has to be
        // checked before converting. The last entry uses full-width digits, which are digits to
        // Unicode but not accepted here.
        for (const QString &bad : { u""_s, u"2"_s, u"2/"_s, u"/8"_s, u"-1/8"_s, u"+2/8"_s, u" 2/8"_s, u"2/8 "_s,
                 u"2/8/1"_s, u"a/b"_s, u"2.0/8"_s, u"２/８"_s })
            QTest::newRow(qPrintable(u"malformed \""_s + bad + u'"')) << bad << 0 << 0 << form;
        QTest::newRow("shards count from 1") << u"0/8"_s << 0 << 0 << u"counted from 1 to 8"_s;
        QTest::newRow("past the last") << u"9/8"_s << 0 << 0 << u"counted from 1 to 8"_s;
        // The number is out of range too, but the count is reported first, as a range from 1 to 0
        // would tell the user nothing.
        QTest::newRow("no shards") << u"0/0"_s << 0 << 0 << u"at least 1"_s;
        // The count exceeds the largest int and has to be refused, not wrapped to some other
        // value.
        QTest::newRow("too large") << u"1/99999999999"_s << 0 << 0 << u"at most 2147483647"_s;
    }

    void parseShard()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(int, count);
        QFETCH(QString, error);
        // Starts out filled, so that the empty message expected after a success shows that
        // ParseShard clears it.
        QString message = u"left over"_s;
        const std::optional<TShard> shard = ParseShard(text, message);
        if (error.isEmpty()) {
            QVERIFY2(shard.has_value(), qPrintable(message));
            QCOMPARE(shard->number, number);
            QCOMPARE(shard->count, count);
            QVERIFY(message.isEmpty());
        } else {
            QVERIFY(!shard.has_value());
            QVERIFY2(message.contains(error), qPrintable(message));
            QVERIFY2(message.contains(u'"' + text + u'"'), qPrintable(message));
        }
    }

    // The same catalogue found through two mount points gives every package the same shard, and packages added
    // later move none of those already there.
    void realSearch_sameShardsWhereverMounted()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString catalogue = dir.path() + u"/catalogue"_s;
        QStringList books;
        for (int i = 0; i < 40; ++i)
            books << u"Series %1/Book %2/OEBPS/content.opf"_s.arg(i % 4).arg(i);
        MakeTree(catalogue, books);

        const QHash<QString, QString> here = keysBelow(catalogue);
        // Without this check a search that found nothing would pass the loops below.
        QCOMPARE(here.size(), books.size());
        // The key a package is placed by is its path below the catalogue, which is also what the
        // map is indexed by.
        for (auto it = here.cbegin(); it != here.cend(); ++it)
            QCOMPARE(it.value(), it.key());

        // Aaa sorts before every Series folder. Placing packages by their position in the listing
        // would shift all the others, while hashing each key by itself leaves them where they
        // were.
        MakeTree(catalogue, { u"Series 0/Book 100/OEBPS/content.opf"_s, u"Aaa/first.opf"_s });
        const QHash<QString, QString> grown = keysBelow(catalogue);
        QCOMPARE(grown.size(), books.size() + 2);
        for (auto it = here.cbegin(); it != here.cend(); ++it) {
            for (const int count : { 2, 3, 8 })
                QCOMPARE(ShardOf(grown.value(it.key()), count), ShardOf(it.value(), count));
        }

#ifdef Q_OS_WIN
        QSKIP("Wine makes no link to a folder (CreateSymbolicLinkW makes nothing, junctions are not supported, "
              "QFile::link makes a shortcut file): the catalogue cannot be found through a second path");
#else
        // The link lies beside the catalogue, not in it, so the search cannot run into it. Its
        // parent folder is made first because QFile::link creates none.
        const QString mountedElsewhere = dir.path() + u"/mnt/elsewhere"_s;
        QVERIFY(QDir().mkpath(dir.path() + u"/mnt"_s));
        QVERIFY(QFile::link(catalogue, mountedElsewhere));
        // Paths and keys both have to match, so no part of the folder searched may have entered a
        // key.
        QCOMPARE(keysBelow(mountedElsewhere), grown);
#endif
    }

    void spread_eightShardsWithin3Percent_data()
    {
        // Each row holds a function that makes the path for a number, which avoids storing 100000
        // strings per row.
        QTest::addColumn<std::function<QString(int)>>("path");
        // Publisher and series repeat, but the book number makes each path unique. All end alike,
        // so the hash must draw its spread from the middle of the key.
        QTest::newRow("a library of books that each hold content.opf") << std::function<QString(int)>([](int i) {
            return u"Publisher %1/Series %2/Book %3/OEBPS/content.opf"_s.arg(i % 37).arg(i % 211).arg(i);
        });
        // The number is padded to seven digits, so 42 gives 9783000000042.opf. Neighbouring keys
        // often differ in a single digit.
        QTest::newRow("numbered files in one folder")
            << std::function<QString(int)>([](int i) { return u"978300%1.opf"_s.arg(i, 7, 10, QLatin1Char('0')); });
        QTest::newRow("titles in author folders") << std::function<QString(int)>(
            [](int i) { return u"Autor %1/Gesammelte Werke – Band %2.opf"_s.arg(QChar(u'A' + i % 26)).arg(i); });
    }

    void spread_eightShardsWithin3Percent()
    {
        QFETCH(std::function<QString(int)>, path);
        constexpr int packages = 100000;
        constexpr int shards = 8;
        std::array<int, shards> counts {};
        // ShardOf returns 1 to 8, and one is taken off to index the array.
        for (int i = 0; i < packages; ++i)
            ++counts[static_cast<size_t>(ShardOf(path(i), shards) - 1)];
        int worst = 0;
        for (const int count : counts)
            worst = std::max(worst, std::abs(count - packages / shards));
        qInfo("largest distance from %d: %d (%.2f %%)", packages / shards, worst, 100.0 * worst / (packages / shards));
        // An even share is 12500 and 3 percent of it is 375, so each shard must hold 12125 to
        // 12875 packages. Multiplying by 100 keeps the comparison in whole numbers. The paths are
        // the same in every run, so the outcome does not vary.
        QVERIFY2(worst * 100 <= 3 * (packages / shards), qPrintable(u"%1"_s.arg(worst)));
    }
};

QTEST_GUILESS_MAIN(TestPackageShard)
#include "tst_packageshard.moc"
