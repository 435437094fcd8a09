/*
 * Checks how ClassifyDroppedUrls splits dropped URLs into packages and folders, and that
 * HasUsableDroppedItem agrees with it. The table test shares one temporary tree made by
 * initTestCase; its rows name entries below that root, which toUrls turns into the URLs given and
 * native into the paths expected. A second test fills a folder of its own with many entries, and
 * on Unix a named pipe is tried as well.
 */
#include "queue/PackageDrop.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

// Sorting what a file manager drops onto the package list into packages to queue and folders to import.
class TestPackageDrop : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other tests and runs none of them if it fails. Names
    // ending in / become folders, so old.opf/ is a folder that looks like a package.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        MakeTree(m_root.path(),
            { u"A.opf"_s, u"b.OPF"_s, u"c.Opf"_s, u"notes.txt"_s, u"book.opf.bak"_s, u"Shelf/"_s, u"old.opf/"_s,
                u"with space/Ä é.opf"_s });
    }

    void classify_data()
    {
        QTest::addColumn<QStringList>("dropped"); // below the root; "http:" and "" stand for URLs as they are
        QTest::addColumn<QStringList>("packages");
        QTest::addColumn<QStringList>("folders");

        // The order is neither alphabetical nor that of a listing, so a classifier that sorted its
        // result would fail here.
        QTest::newRow("package files in any letter case, in the order dropped")
            << QStringList { u"c.Opf"_s, u"A.opf"_s, u"b.OPF"_s } << QStringList { u"c.Opf"_s, u"A.opf"_s, u"b.OPF"_s }
            << QStringList();
        QTest::newRow("other files are ignored") << QStringList { u"notes.txt"_s, u"book.opf.bak"_s, u"A.opf"_s }
                                                 << QStringList { u"A.opf"_s } << QStringList();
        QTest::newRow("a missing package is ignored")
            << QStringList { u"gone.opf"_s, u"A.opf"_s } << QStringList { u"A.opf"_s } << QStringList();
        // A folder comes back with a final separator whether or not it was dropped with one, and
        // being a folder counts before the name does.
        QTest::newRow("folders, one named like a package, with or without a final separator")
            << QStringList { u"Shelf"_s, u"old.opf/"_s } << QStringList() << QStringList { u"Shelf/"_s, u"old.opf/"_s };
        QTest::newRow("files and folders mixed") << QStringList { u"Shelf"_s, u"b.OPF"_s, u"notes.txt"_s }
                                                 << QStringList { u"b.OPF"_s } << QStringList { u"Shelf/"_s };
        QTest::newRow("blanks and accented letters") << QStringList { u"with space/Ä é.opf"_s }
                                                     << QStringList { u"with space/Ä é.opf"_s } << QStringList();
        // The web address made for "http:" ends in .opf, so the name alone must not decide. The
        // empty entry becomes an invalid QUrl.
        QTest::newRow("URLs that are not local files")
            << QStringList { u"http:"_s, u""_s } << QStringList() << QStringList();
    }
    void classify()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, packages);
        QFETCH(QStringList, folders);

        const QList<QUrl> urls = toUrls(dropped);
        const TDroppedItems items = ClassifyDroppedUrls(urls);
        QCOMPARE(items.packages, native(packages));
        QCOMPARE(items.folders, native(folders));
        // This answer comes from a separate function, so each row also checks that the two never
        // disagree.
        QCOMPARE(HasUsableDroppedItem(urls), !packages.isEmpty() || !folders.isEmpty());
        QCOMPARE(items.IsEmpty(), packages.isEmpty() && folders.isEmpty());
    }

    // Many entries of one folder are judged from one listing of it; the result is the one of judging each alone.
    void manyFromOneFolder_sameAsOneByOne()
    {
        QTemporaryDir many;
        // The hidden file is expected among the packages, so a listing that leaves out hidden
        // entries would lose it.
        QStringList tree { u"sub/"_s, u"old.opf/"_s, u"notes.txt"_s, u"UPPER.OPF"_s, u".hidden.opf"_s };
        for (int i = 0; i < 40; ++i)
            tree << QStringLiteral("Book %1.opf").arg(i);
        MakeTree(many.path(), tree);
        QList<QUrl> urls;
        QStringList packages;
        QStringList folders;
        // Book 1.OPF names an existing file only where the file system ignores letter case. The
        // expected list asks QFileInfo::exists, so the test holds on either kind.
        for (const QString &entry : tree + QStringList { u"missing.opf"_s, u"Book 1.OPF"_s }) {
            QString name = entry;
            // The URL carries the bare name, as a folder listing would give it; the separator is
            // put back only in the expected path.
            if (name.endsWith(QLatin1Char('/')))
                name.chop(1);
            const QString path = QDir::toNativeSeparators(many.path() + QLatin1Char('/') + name);
            urls << QUrl::fromLocalFile(path);
            if (entry.endsWith(QLatin1Char('/')))
                folders << path + QDir::separator();
            else if (entry.endsWith(u".opf"_s, Qt::CaseInsensitive) && QFileInfo::exists(path))
                packages << path;
        }
        // A folder URL ending in a separator is not in the listing by its name: judged alone, the same way.
        urls << QUrl::fromLocalFile(many.path() + u"/sub/"_s);
        // The folder sub is now expected twice, since it was dropped in two spellings and repeats
        // are not merged.
        folders << QDir::toNativeSeparators(many.path() + u"/sub/"_s);

        const TDroppedItems items = ClassifyDroppedUrls(urls);
        QCOMPARE(items.packages, packages);
        QCOMPARE(items.folders, folders);
    }

#ifdef Q_OS_UNIX
    void specialFileNamedLikeAPackage_isIgnored()
    {
        // A pipe exists and has the right ending but is no regular file. Opening one to read would
        // wait until something opens it for writing.
        const QString fifo = m_root.path() + u"/pipe.opf"_s;
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QList<QUrl> urls { QUrl::fromLocalFile(fifo) };
        QVERIFY(ClassifyDroppedUrls(urls).IsEmpty());
        QVERIFY(!HasUsableDroppedItem(urls));
    }
#endif

private:
    QList<QUrl> toUrls(const QStringList &dropped) const
    {
        QList<QUrl> urls;
        for (const QString &entry : dropped) {
            if (entry == u"http:"_s)
                urls << QUrl(u"https://books.example/A.opf"_s);
            else if (entry.isEmpty())
                urls << QUrl();
            else
                urls << QUrl::fromLocalFile(m_root.path() + QLatin1Char('/') + entry);
        }
        return urls;
    }
    // Builds paths as the classifier reports them, with the system's separators. A final / in the
    // entry is kept, which marks the folders.
    QStringList native(const QStringList &belowRoot) const
    {
        QStringList paths;
        for (const QString &entry : belowRoot) {
            QString path = QDir::toNativeSeparators(m_root.path() + QLatin1Char('/') + entry);
            paths << path;
        }
        return paths;
    }

    // The folder and all in it are deleted together with the test object.
    QTemporaryDir m_root;
};

QTEST_GUILESS_MAIN(TestPackageDrop)
#include "tst_packagedrop.moc"
