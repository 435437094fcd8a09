#include "platform/SortedListModel.h"
#include "queue/PackageQueue.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// The entries of the list below `root`, '/'-separated, in list order.
QStringList listedBelow(const TSortedListModel &list, const QString &root)
{
    const QString prefix = NativeFolder(root);
    QStringList below;
    for (const QString &item : list.Items())
        below << QDir::fromNativeSeparators(item.startsWith(prefix) ? item.mid(prefix.size()) : item);
    return below;
}

const QString notReady = u"Drive is not ready or unavailable."_s;

const QStringList libraryTree { u"b.opf"_s, u"Book.OPF"_s, u"a.Opf"_s, u"notes.txt"_s, u".hidden.opf"_s,
    u".hiddenfolder/h.opf"_s, u"old.opf/inner.opf"_s, u"Series/2.opf"_s, u"Series/1.opf"_s, u"Series/deeper/3.opf"_s,
    u"empty/"_s };

} // namespace

// The package queue's logic: adding chosen files and whole folders to the sorted list without duplicates.
class TestPackageQueue : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_startFolder = QDir::currentPath();
        QVERIFY(m_elsewhere.isValid());
        QVERIFY(QDir::setCurrent(m_elsewhere.path()));
    }
    void cleanup() { QDir::setCurrent(m_startFolder); }

    void addPackages_addsEachMissingPathOnceInOrder()
    {
        // The entry already queued is spelled as the queue spells its entries (with the system's separators).
        TSortedListModel list;
        list.Add(QueuedPackagePath(u"/lib/B.opf"_s));
        const int added = AddPackages(
            list, { u"/lib/c.opf"_s, u"/LIB/b.OPF"_s, u"/lib/A.opf"_s, u"/lib/C.opf"_s, u"/lib/../lib/b.opf"_s });
        // The same file spelled another way is another entry; the same text in other case is not.
        QCOMPARE(added, 3);
        QStringList expected { u"/lib/../lib/b.opf"_s, u"/lib/A.opf"_s, u"/lib/B.opf"_s, u"/lib/c.opf"_s };
        for (QString &path : expected)
            path = QueuedPackagePath(path);
        QCOMPARE(list.Items(), expected);
        QCOMPARE(AddPackages(list, {}), 0);
    }

    void importFolder_addsThePackagesOfFolderOrTree_data()
    {
        QTest::addColumn<bool>("includeSubfolders");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("folder only") << false << QStringList { u"a.Opf"_s, u"b.opf"_s, u"Book.OPF"_s };
        // Hidden files and folders are left out; the folder named like a package is walked, never listed.
        QTest::newRow("with subfolders") << true
                                         << QStringList { u"a.Opf"_s, u"b.opf"_s, u"Book.OPF"_s, u"old.opf/inner.opf"_s,
                                                u"Series/1.opf"_s, u"Series/2.opf"_s, u"Series/deeper/3.opf"_s };
    }
    void importFolder_addsThePackagesOfFolderOrTree()
    {
        QFETCH(bool, includeSubfolders);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        MakeTree(dir.path(), libraryTree);
        TTestDialogs dialogs;
        TSortedListModel list;
        int statusCalls = 0;
        const bool stop = false;

        const TFolderImport result = ImportPackageFolder(
            list, NativeFolder(dir.path()), includeSubfolders, [&](const QString &) { ++statusCalls; }, stop);

        QCOMPARE(listedBelow(list, dir.path()), expected);
        QCOMPARE(result.found, expected.size());
        QCOMPARE(result.added, expected.size());
        QVERIFY(QFile::exists(list.Item(0)));
        QCOMPARE(statusCalls > 0, includeSubfolders);
        // The compiler is later started in the folder imported.
        QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
        QCOMPARE(dialogs.informations, QStringList());
    }

    void importFolder_again_addsNothing()
    {
        QTemporaryDir dir;
        MakeTree(dir.path(), libraryTree);
        TSortedListModel list;
        const bool stop = false;
        // One package already listed with its path in other letter case.
        const QString otherCase = NativeFolder(dir.path()) + u"BOOK.opf"_s;
        list.Add(otherCase);
        const TFolderImport first = ImportPackageFolder(list, NativeFolder(dir.path()), true, {}, stop);
        QCOMPARE(first.found, 7);
        QCOMPARE(first.added, 6);
        QVERIFY(list.Find(otherCase) >= 0);
        const QStringList listed = list.Items();

        const TFolderImport again = ImportPackageFolder(list, NativeFolder(dir.path()), true, {}, stop);
        QCOMPARE(again.found, 7);
        QCOMPARE(again.added, 0);
        QCOMPARE(list.Items(), listed);
    }

    void importFolder_emptyOrMissingFolder_addsNothing_data()
    {
        QTest::addColumn<QString>("folder"); // below the test folder
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("empty folder") << u"empty"_s << QStringList {};
        QTest::newRow("no package file") << u"other"_s << QStringList {};
        QTest::newRow("missing folder") << u"gone"_s << QStringList { notReady };
    }
    void importFolder_emptyOrMissingFolder_addsNothing()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, messages);
        QTemporaryDir dir;
        MakeTree(dir.path(), { u"empty/"_s, u"other/a.txt"_s, u"other/sub/"_s });
        TTestDialogs dialogs;
        TSortedListModel list;
        list.Add(u"/kept.opf"_s);
        const bool stop = false;
        for (const bool includeSubfolders : { false, true }) {
            dialogs.informations.clear();
            const TFolderImport result
                = ImportPackageFolder(list, NativeFolder(dir.path() + u'/' + folder), includeSubfolders, {}, stop);
            QCOMPARE(result.found, 0);
            QCOMPARE(result.added, 0);
            QCOMPARE(list.Items(), QStringList { u"/kept.opf"_s });
            QCOMPARE(dialogs.informations, messages);
        }
    }

    // Another import run from the walk's event processing (a second Add folder) goes through to its end; the
    // first walk keeps to its own tree, adds its packages after, and leaves the current directory at its folder.
    void importFolder_nestedImportDuringWalk_bothAdded()
    {
        QTemporaryDir outer;
        QTemporaryDir inner;
        MakeTree(outer.path(), { u"o.opf"_s, u"a/1.opf"_s, u"b/2.opf"_s, u"shared/s.opf"_s });
        MakeTree(inner.path(), { u"x/9.opf"_s, u"y/"_s });
        TSortedListModel list;
        const bool stop = false;
        // A path the outer walk will find too, added by the inner command in other case.
        const QString sharedOtherCase = NativeFolder(outer.path()) + QDir::toNativeSeparators(u"SHARED/S.OPF"_s);
        TFolderImport nested;
        int calls = 0;
        const auto status = [&](const QString &) {
            if (++calls != 1)
                return;
            nested = ImportPackageFolder(list, NativeFolder(inner.path()), true, {}, stop);
            list.Add(sharedOtherCase);
        };

        const TFolderImport result = ImportPackageFolder(list, NativeFolder(outer.path()), true, status, stop);

        QCOMPARE(nested.added, 1);
        QCOMPARE(result.found, 4);
        QCOMPARE(result.added, 3);
        QCOMPARE(list.Count(), 5);
        QVERIFY(list.Find(NativeFolder(inner.path()) + u"x"_s + QDir::separator() + u"9.opf"_s) >= 0);
        QVERIFY(list.Find(sharedOtherCase) >= 0);
        QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(outer.path()).canonicalFilePath());
    }

    void importFolder_stopped_addsWhatWasFound()
    {
        QTemporaryDir dir;
        MakeTree(dir.path(), { u"top.opf"_s, u"a/1.opf"_s, u"b/2.opf"_s, u"c/3.opf"_s });
        TSortedListModel list;
        bool stop = false;
        int calls = 0;
        const TFolderImport result = ImportPackageFolder(
            list, NativeFolder(dir.path()), true,
            [&](const QString &) {
                if (++calls == 2)
                    stop = true;
            },
            stop);
        QCOMPARE(result.added, 2);
        QCOMPARE(listedBelow(list, dir.path()), (QStringList { u"a/1.opf"_s, u"top.opf"_s }));
    }

    void importFolder_namesOutsideLatin1_keptExactly()
    {
        QTemporaryDir dir;
        const QStringList names { u"Война и мир.opf"_s, u"紅樓夢.OPF"_s, u"Ärger.opf"_s, u"plain.opf"_s };
        MakeTree(dir.path(), names);
        TSortedListModel list;
        const bool stop = false;
        QCOMPARE(ImportPackageFolder(list, NativeFolder(dir.path()), false, {}, stop).added, 4);
        for (const QString &name : names) {
            const int index = list.Find(NativeFolder(dir.path()) + name);
            QVERIFY2(index >= 0, qPrintable(name));
            QVERIFY(QFile::exists(list.Item(index)));
        }
        QCOMPARE(ImportPackageFolder(list, NativeFolder(dir.path()), false, {}, stop).added, 0);
    }

    void addPackages_oneFileIsOnePackage_twoFilesAreTwo_data()
    {
        QTest::addColumn<QStringList>("files"); // made in the folder, one byte each
        QTest::addColumn<QString>("link"); // a second name made for the first file: "hard:NAME" or "soft:NAME"
        QTest::addColumn<QStringList>("added"); // given to the queue, in this order
        QTest::addColumn<QStringList>("queued");
        QTest::newRow("two files differing in case")
            << QStringList { u"Book.opf"_s, u"book.opf"_s } << QString() << QStringList { u"Book.opf"_s, u"book.opf"_s }
            << QStringList { u"Book.opf"_s, u"book.opf"_s };
        QTest::newRow("one file given twice")
            << QStringList { u"Book.opf"_s } << QString() << QStringList { u"Book.opf"_s, u"Book.opf"_s }
            << QStringList { u"Book.opf"_s };
        QTest::newRow("one file, a second name in other case")
            << QStringList { u"Book.opf"_s } << u"hard:BOOK.opf"_s << QStringList { u"Book.opf"_s, u"BOOK.opf"_s }
            << QStringList { u"Book.opf"_s };
        QTest::newRow("one file, a link in other case")
            << QStringList { u"Book.opf"_s } << u"soft:book.OPF"_s << QStringList { u"book.OPF"_s, u"Book.opf"_s }
            << QStringList { u"book.OPF"_s };
        // As where the file system ignores case: a spelling that names nothing stands for the file.
        QTest::newRow("a file and a missing spelling of it")
            << QStringList { u"Book.opf"_s } << QString() << QStringList { u"Book.opf"_s, u"bOOK.opf"_s }
            << QStringList { u"Book.opf"_s };
        QTest::newRow("three files, two of them one")
            << QStringList { u"a.opf"_s, u"A.opf"_s } << u"hard:A.OPF"_s
            << QStringList { u"A.OPF"_s, u"a.opf"_s, u"A.opf"_s } << QStringList { u"A.OPF"_s, u"A.opf"_s };
    }

    void addPackages_oneFileIsOnePackage_twoFilesAreTwo()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, link);
        QFETCH(QStringList, added);
        QFETCH(QStringList, queued);
        QTemporaryDir dir;
        const QString folder = NativeFolder(dir.path());
        MakeTree(dir.path(), files);
        if (QDir(dir.path()).entryList(QDir::Files).size() != files.size())
            QSKIP("this file system ignores letter case");
        if (!link.isEmpty()) {
            const QString name = link.mid(5);
            bool made = false;
            if (link.startsWith(u"hard:"_s)) {
                std::error_code error;
                std::filesystem::create_hard_link(std::filesystem::path((folder + files.first()).toStdU16String()),
                    std::filesystem::path((folder + name).toStdU16String()), error);
                made = !error;
            } else {
                made = QFile::link(folder + files.first(), folder + name);
            }
            if (!made)
                QSKIP("no second name can be made here");
        }
        QStringList paths;
        for (const QString &name : added)
            paths << folder + name;

        // Given in one batch, and one at a time: the same queue.
        TSortedListModel batch;
        AddPackages(batch, paths);
        TSortedListModel single;
        for (const QString &path : paths)
            AddPackages(single, { path });
        // Entries equal without regard to case stand in the order they came; compared here as sets.
        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        QCOMPARE(sorted(listedBelow(batch, dir.path())), sorted(queued));
        QCOMPARE(sorted(listedBelow(single, dir.path())), sorted(queued));
        // Each spelling finds its own entry where there is one, else the entry of its file.
        for (const QString &name : queued)
            QCOMPARE(batch.Item(batch.Find(folder + name)), folder + name);
    }

    void queuedPackagePath_oneSeparatorPerSystem_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("queued");
#ifdef Q_OS_WIN
        QTest::newRow("file dialog") << u"C:/books/a.opf"_s << u"C:\\books\\a.opf"_s;
        QTest::newRow("mixed") << u"C:\\books/sub\\a.opf"_s << u"C:\\books\\sub\\a.opf"_s;
        QTest::newRow("network share") << u"//server/books/a.opf"_s << u"\\\\server\\books\\a.opf"_s;
#else
        QTest::newRow("plain") << u"/books/a.opf"_s << u"/books/a.opf"_s;
        // A backslash is part of a name here.
        QTest::newRow("backslash in a name") << u"/books/a\\b.opf"_s << u"/books/a\\b.opf"_s;
#endif
    }

    void queuedPackagePath_oneSeparatorPerSystem()
    {
        QFETCH(QString, given);
        QFETCH(QString, queued);
        QCOMPARE(QueuedPackagePath(given), queued);
        // Two spellings of one path are one entry.
        TSortedListModel list;
        QCOMPARE(AddPackages(list, { given, queued }), 1);
        QCOMPARE(list.Items(), QStringList { queued });
    }

private:
    QString m_startFolder;
    QTemporaryDir m_elsewhere; // a neutral current directory for each test
};

QTEST_GUILESS_MAIN(TestPackageQueue)
#include "tst_packagequeue.moc"
