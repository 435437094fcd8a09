/*
 * Runs the folder search over small trees made in temporary folders and compares the files found,
 * the progress texts, the messages and the current directory afterwards. Most tests go through
 * search(), which picks the flat or the tree search, and foundBelow(), which turns records into
 * short relative paths. The current directory is state shared by the whole process and the search
 * changes it, so init() and cleanup() set it around each test. Queued calls serve as probes: they
 * run when the search processes events, which lets a test act in the middle of a walk.
 */
#include "support/FileSearch.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The text expected in the recorded messages when the folder to search cannot be entered.
const QString notReady = QStringLiteral("Drive is not ready or unavailable.");


// The found files as paths below `root` ('/'-separated), in result order.
QStringList foundBelow(const QList<TFoundFile> &result, const QString &root)
{
    // A path outside the root is kept whole further down, so a record with a wrong folder shows up
    // in the comparison instead of being trimmed to look right.
    const QString prefix = QDir::toNativeSeparators(root) + QDir::separator();
    QStringList paths;
    for (const TFoundFile &record : result) {
        const QString path = record.Folder + record.FileName;
        paths << QDir::fromNativeSeparators(path.startsWith(prefix) ? path.mid(prefix.size()) : path);
    }
    return paths;
}

// Resolves links, since a temporary folder may be reached through one and the current directory
// may then be reported under another spelling. The result is empty for a path that does not exist,
// so two missing folders would compare equal.
QString realPath(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The form in which records name their folder: native separators and one at the end, so that the
// file name can be appended directly.
QString withSeparator(const QString &folder)
{
    return QDir::toNativeSeparators(folder) + QDir::separator();
}

// The status callback reaches the tree search alone; the flat search has no parameter for it.
QList<TFoundFile> search(
    bool recursive, const QString &folder, const QString &mask, const std::function<void(const QString &)> &status = {})
{
    QList<TFoundFile> result;
    // The stop flag is handed over as a variable that stays false, so a walk started here runs to
    // its end.
    const bool stop = false;
    if (recursive)
        FindFilesRecursive(folder, mask, result, status, stop);
    else
        FindFiles(folder, mask, result);
    return result;
}

} // namespace

class TestFileSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listing_takesMatchingPlainFilesInNameOrder_data();
    void listing_takesMatchingPlainFilesInNameOrder();
    void specialEntries_areNotReturned();
    void trailingSeparator_givesSameRecords_data();
    void trailingSeparator_givesSameRecords();
    void relativeFolder_isNamedByFullPath();
    void treeSearch_walksDepthFirstSkippingHiddenFolders();
    void twoSubfolders_reportSearchedFolderWithRunningCounts();
    void currentDirectory_afterSearch_data();
    void currentDirectory_afterSearch();
    void eventsProcessed_onlyBeforeSubfolders_data();
    void eventsProcessed_onlyBeforeSubfolders();
    void nestedSearchDuringWalk_doesNotDisturbIt();
    void subfolderRemovedDuringWalk_isSkipped();
    void stopFlag_endsTheWalk_data();
    void stopFlag_endsTheWalk();
    void linkLoop_eachFolderWalkedOnce();
    void sizeAndTimeStamp_fromTheFile_data();
    void sizeAndTimeStamp_fromTheFile();
    void fileNames_matchTheRecordSearch_data();
    void fileNames_matchTheRecordSearch();

private:
    // Where the process stood before the test; cleanup() returns there.
    QString m_startFolder;
    QTemporaryDir m_elsewhere; // a neutral current directory for each test
};

// Qt Test runs this before each data row too. Starting from a folder that no test searches makes
// it visible whether a search moved the current directory or left it alone.
void TestFileSearch::init()
{
    m_startFolder = QDir::currentPath();
    QVERIFY(m_elsewhere.isValid());
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
}

void TestFileSearch::cleanup()
{
    // Also needed after a failed test: the search leaves the process inside the test's own
    // temporary folder, which is removed when the test function returns.
    QDir::setCurrent(m_startFolder);
}

// An entry that ends in '/' is a folder, the others are files. The expected names are in result
// order.
void TestFileSearch::listing_takesMatchingPlainFilesInNameOrder_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("expected");

    // Ignoring case, "b.Opf" comes before "Book.OPF" because '.' sorts before 'o'. An order by
    // character code would put "Book.OPF" first of all, ahead of "a.opf".
    QTest::newRow("extension in any case, name order ignoring case")
        << u"*.opf"_s << QStringList { u"c.txt"_s, u"Book.OPF"_s, u"b.Opf"_s, u"a.opf"_s }
        << QStringList { u"a.opf"_s, u"b.Opf"_s, u"Book.OPF"_s };
    QTest::newRow("hidden file left out")
        << u"*.opf"_s << QStringList { u".hidden.opf"_s, u"x.opf"_s } << QStringList { u"x.opf"_s };
    QTest::newRow("folder named like a package left out")
        << u"*.opf"_s << QStringList { u"old.opf/"_s, u"old.opf/inner.opf"_s, u"x.opf"_s }
        << QStringList { u"x.opf"_s };
    // The mask has to cover the name to its end, and its dot is required: "opf" alone does not
    // match.
    QTest::newRow("longer extension is no match")
        << u"*.opf"_s << QStringList { u"a.opfx"_s, u"a.opf.bak"_s, u"opf"_s } << QStringList {};
    // "ab.err" has one character too many for the mask and ".err" one too few.
    QTest::newRow("question mark is one character")
        << u"?.err"_s << QStringList { u"a.err"_s, u"ab.err"_s, u"B.ERR"_s, u".err"_s }
        << QStringList { u"a.err"_s, u"B.ERR"_s };
    // The star may stand for nothing, as in "bk.opf". "bkx.opf" fails because the dot must follow
    // the k at once.
    QTest::newRow("star inside the mask")
        << u"b*k.opf"_s << QStringList { u"book.opf"_s, u"bk.opf"_s, u"boo.opf"_s, u"bkx.opf"_s }
        << QStringList { u"bk.opf"_s, u"book.opf"_s };
    // Read as a character set, [a] would match "a1.opf" and miss "[a]1.opf", the reverse of what
    // is wanted.
    QTest::newRow("brackets stand for themselves")
        << u"[a]*.opf"_s << QStringList { u"[a]1.opf"_s, u"a1.opf"_s } << QStringList { u"[a]1.opf"_s };
    // The old DOS meaning: the mask takes any name, although "a" has no dot to match.
    QTest::newRow("star dot star takes names without a dot")
        << u"*.*"_s << QStringList { u"b.txt"_s, u"a"_s } << QStringList { u"a"_s, u"b.txt"_s };
    QTest::newRow("mask without wildcard")
        << u"book.opf"_s << QStringList { u"BOOK.OPF"_s, u"book.opfx"_s } << QStringList { u"BOOK.OPF"_s };
    QTest::newRow("empty folder") << u"*.opf"_s << QStringList {} << QStringList {};
}

void TestFileSearch::listing_takesMatchingPlainFilesInNameOrder()
{
    QFETCH(QString, mask);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    MakeTree(dir.path(), entries);

    // Collects the messages shown during both searches. The last check wants none, so an empty
    // folder is not reported as an error.
    TTestDialogs dialogs;
    QCOMPARE(foundBelow(search(false, dir.path(), mask), dir.path()), expected);
    // The tree search takes the same files from the top folder; the folder named like a package is walked.
    QStringList inTree = expected;
    // Appending at the end is right because the walk lists a folder's own files before it goes
    // into the subfolders.
    if (entries.contains(QStringLiteral("old.opf/inner.opf")))
        inTree << QStringLiteral("old.opf/inner.opf");
    QCOMPARE(foundBelow(search(true, dir.path(), mask), dir.path()), inTree);
    QCOMPARE(dialogs.informations, QStringList());
}

// Entries whose names match the mask but which are not plain files: a fifo, a link to nothing and
// a link to a folder.
void TestFileSearch::specialEntries_areNotReturned()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    MakeTree(dir.path(), { u"real.opf"_s, u"target/"_s, u"target/t.opf"_s });
    const QString root = dir.path() + QLatin1Char('/');
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), { root + QStringLiteral("pipe.opf") }), 0);
    // The first argument is the target, the second the link to create. "gone" is never made, so
    // this link leads nowhere.
    QVERIFY(QFile::link(root + QStringLiteral("gone"), root + QStringLiteral("dangling.opf")));
    QVERIFY(QFile::link(root + QStringLiteral("target"), root + QStringLiteral("folderlink.opf")));
    QVERIFY(QFile::link(root + QStringLiteral("real.opf"), root + QStringLiteral("filelink.opf")));

    // A link to a plain file is a plain file to the reader; the fifo must not even be opened (it would block).
    QCOMPARE(foundBelow(search(false, dir.path(), QStringLiteral("*.opf")), dir.path()),
        QStringList({ u"filelink.opf"_s, u"real.opf"_s }));
    // The linked folder is walked once, under whichever name comes first.
    QCOMPARE(foundBelow(search(true, dir.path(), QStringLiteral("*.opf")), dir.path()),
        QStringList({ u"filelink.opf"_s, u"real.opf"_s, u"folderlink.opf/t.opf"_s }));
#else
    QSKIP("fifos and links are made with Unix tools");
#endif
}

void TestFileSearch::trailingSeparator_givesSameRecords_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::newRow("flat") << false;
    QTest::newRow("tree") << true;
}

// The two spellings of the folder must give equal records, without a doubled separator in the
// second.
void TestFileSearch::trailingSeparator_givesSameRecords()
{
    QFETCH(bool, recursive);
    QTemporaryDir dir;
    MakeTree(dir.path(), { u"a.opf"_s, u"sub/b.opf"_s });
    const QString folder = QDir::toNativeSeparators(dir.path());

    const QList<TFoundFile> without = search(recursive, folder, QStringLiteral("*.opf"));
    const QList<TFoundFile> with = search(recursive, folder + QDir::separator(), QStringLiteral("*.opf"));
    QCOMPARE(without.size(), recursive ? 2 : 1);
    QCOMPARE(with.size(), without.size());
    for (qsizetype i = 0; i < with.size(); ++i) {
        QCOMPARE(with.at(i).Folder, without.at(i).Folder);
        QCOMPARE(with.at(i).FileName, without.at(i).FileName);
    }
    // Checks the form itself, since two equally wrong records would have passed the loop above.
    QCOMPARE(with.at(0).Folder, withSeparator(dir.path()));
    if (recursive)
        QCOMPARE(with.at(1).Folder, withSeparator(dir.path() + QStringLiteral("/sub")));
}

void TestFileSearch::relativeFolder_isNamedByFullPath()
{
    QTemporaryDir dir;
    MakeTree(dir.path(), { u"books/a.opf"_s, u"books/sub/b.opf"_s });
    for (const bool recursive : { false, true }) {
        // Set again in each pass: the flat search has moved into "books", and from there the
        // relative name would mean books/books.
        QVERIFY(QDir::setCurrent(dir.path()));
        const QList<TFoundFile> result = search(recursive, QStringLiteral("books"), QStringLiteral("*.opf"));
        QCOMPARE(result.size(), recursive ? 2 : 1);
        QCOMPARE(result.at(0).Folder, withSeparator(dir.path() + QStringLiteral("/books")));
        // The search has changed the current directory by now, so a record holding a relative
        // folder would no longer lead to its file.
        QVERIFY(QFile::exists(result.last().Folder + result.last().FileName));
    }
}

// Covers the order of the walk together with its progress texts, one for each subfolder that is
// about to be entered.
void TestFileSearch::treeSearch_walksDepthFirstSkippingHiddenFolders()
{
    QTemporaryDir dir;
    MakeTree(dir.path(),
        { u"b.opf"_s, u"A.opf"_s, u".x.opf"_s, u"note.txt"_s, u"zz/z1.opf"_s, u"Sub/c.opf"_s, u"Sub/deeper/d.opf"_s,
            u".hid/h.opf"_s, u".hid/inner/i.opf"_s, u"old.opf/in.opf"_s, u"empty/"_s });
    QStringList statuses;
    const QList<TFoundFile> result
        = search(true, dir.path(), QStringLiteral("*.opf"), [&](const QString &text) { statuses << text; });

    QCOMPARE(foundBelow(result, dir.path()),
        QStringList(
            { u"A.opf"_s, u"b.opf"_s, u"old.opf/in.opf"_s, u"Sub/c.opf"_s, u"Sub/deeper/d.opf"_s, u"zz/z1.opf"_s }));
    const QString root = withSeparator(dir.path());
    const QString sub = withSeparator(dir.path() + QStringLiteral("/Sub"));
    // The text names the folder that holds the next subfolder, not the subfolder itself, and the
    // number of records so far.
    const auto progress = [](const QString &folder, int count) {
        return folder + QStringLiteral("\r\n\r\nFiles scanned: ") + QString::number(count);
    };
    // Two files are found at the top, so the texts before "empty" and before "old.opf" both say 2.
    // The file in "old.opf" makes it 3 before "Sub", c.opf makes it 4 before "Sub/deeper", and
    // d.opf makes it 5 before "zz". The file in "zz" comes after the last text, and the hidden
    // folder causes none.
    QCOMPARE(statuses,
        QStringList({ progress(root, 2), progress(root, 2), progress(root, 3), progress(sub, 4), progress(root, 5) }));
}

void TestFileSearch::twoSubfolders_reportSearchedFolderWithRunningCounts()
{
    QTemporaryDir dir;
    MakeTree(dir.path(), { u"f.opf"_s, u"a/x.opf"_s, u"a/y.opf"_s, u"b/"_s });
    // The list is not empty at the start: the search must append to it, and its running count
    // includes what was there. With f.opf the first text says 3, and after the two files of "a"
    // the second says 5.
    QList<TFoundFile> result { { QStringLiteral("first"), QStringLiteral("/before/"), 1, 2.0 },
        { QStringLiteral("second"), QStringLiteral("/before/"), 3, 4.0 } };
    QStringList statuses;
    const bool stop = false;
    FindFilesRecursive(
        dir.path(), QStringLiteral("*.opf"), result, [&](const QString &text) { statuses << text; }, stop);

    const QString root = withSeparator(dir.path());
    QCOMPARE(statuses,
        QStringList(
            { root + QStringLiteral("\r\n\r\nFiles scanned: 3"), root + QStringLiteral("\r\n\r\nFiles scanned: 5") }));
    QCOMPARE(result.size(), 5);
    QCOMPARE(result.at(0).FileName, QStringLiteral("first"));
    // The records from before keep their contents as well as their places.
    QCOMPARE(result.at(1).Size, 3);
    QCOMPARE(foundBelow(result.mid(2), dir.path()), QStringList({ u"f.opf"_s, u"a/x.opf"_s, u"a/y.opf"_s }));
}

void TestFileSearch::currentDirectory_afterSearch_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QString>("folder"); // below the test folder; "" is the test folder itself
    QTest::addColumn<bool>("enterable");

    for (const bool recursive : { false, true }) {
        const char *kind = recursive ? "tree" : "flat";
        QTest::addRow("%s, folder entered", kind) << recursive << u""_s << true;
        QTest::addRow("%s, folder missing", kind) << recursive << u"missing"_s << false;
        QTest::addRow("%s, a file given as folder", kind) << recursive << u"a.opf"_s << false;
    }
}

// A folder that can be entered becomes the current directory and stays so, even after a walk
// through its subfolders. One that cannot leaves the directory and the list alone and gives one
// message.
void TestFileSearch::currentDirectory_afterSearch()
{
    QFETCH(bool, recursive);
    QFETCH(QString, folder);
    QFETCH(bool, enterable);
    QTemporaryDir dir;
    MakeTree(dir.path(), { u"a.opf"_s, u"sub/b.opf"_s });
    const QString searched = folder.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + folder;
    const QString before = QDir::currentPath();

    TTestDialogs dialogs;
    // A record from before the search shows that results are added behind it and that a failed
    // search does not clear the list.
    QList<TFoundFile> result { { QStringLiteral("kept"), QStringLiteral("/x/"), 0, 0.0 } };
    const bool stop = false;
    if (recursive)
        FindFilesRecursive(searched, QStringLiteral("*.opf"), result, {}, stop);
    else
        FindFiles(searched, QStringLiteral("*.opf"), result);

    if (enterable) {
        QCOMPARE(realPath(QDir::currentPath()), realPath(dir.path()));
        // The kept record plus a.opf, and in the tree also sub/b.opf.
        QCOMPARE(result.size(), recursive ? 3 : 2);
        QCOMPARE(dialogs.informations, QStringList());
    } else {
        // Compared as plain text, without resolving links, because nothing may have moved.
        QCOMPARE(QDir::currentPath(), before);
        QCOMPARE(result.size(), 1);
        QCOMPARE(dialogs.informations, QStringList { notReady });
    }
    QCOMPARE(result.at(0).FileName, QStringLiteral("kept"));
}

// An empty subfolder is enough to have events processed, and no status callback is needed. A
// hidden one does not count, as it is not entered.
void TestFileSearch::eventsProcessed_onlyBeforeSubfolders_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("processed");

    QTest::newRow("tree with a subfolder, no status") << true << QStringList { u"a.opf"_s, u"sub/"_s } << true;
    QTest::newRow("tree without subfolders") << true << QStringList { u"a.opf"_s, u".hidden/"_s } << false;
    QTest::newRow("flat search") << false << QStringList { u"a.opf"_s, u"sub/"_s } << false;
}

void TestFileSearch::eventsProcessed_onlyBeforeSubfolders()
{
    QFETCH(bool, recursive);
    QFETCH(QStringList, entries);
    QFETCH(bool, processed);
    QTemporaryDir dir;
    MakeTree(dir.path(), entries);

    bool ran = false;
    // A queued call waits until events are processed on this thread, so the flag tells whether the
    // search did that before it returned.
    QMetaObject::invokeMethod(
        this, [&ran] { ran = true; }, Qt::QueuedConnection);
    search(recursive, dir.path(), QStringLiteral("*.opf"));
    QCOMPARE(ran, processed);
    // Where the search processed no events, the queued call is still waiting and holds a reference
    // to the local `ran`. It has to run before this function returns.
    QCoreApplication::processEvents(); // leave nothing pending for the next test
}

void TestFileSearch::nestedSearchDuringWalk_doesNotDisturbIt()
{
    QTemporaryDir outer;
    QTemporaryDir inner;
    MakeTree(outer.path(), { u"o.opf"_s, u"a/1.opf"_s, u"a/deep/2.opf"_s, u"b/3.opf"_s });
    MakeTree(inner.path(), { u"x/9.opf"_s, u"y/"_s });

    // Another folder import run from the event processing of the walk: it moves the current directory to its
    // own folder and runs its own walk to the end.
    QList<TFoundFile> innerResult;
    // Runs at the first event processing of the outer walk, which is before its subfolder "a" is
    // entered. The locals it refers to are alive then, because the outer search is still on the
    // stack.
    QMetaObject::invokeMethod(
        this,
        [&] {
            // The inner walk has its own flag and its own list, so the two walks share nothing
            // here but the current directory.
            const bool innerStop = false;
            FindFilesRecursive(inner.path(), QStringLiteral("*.opf"), innerResult, {}, innerStop);
        },
        Qt::QueuedConnection);
    const QList<TFoundFile> outerResult = search(true, outer.path(), QStringLiteral("*.opf"));

    QCOMPARE(foundBelow(innerResult, inner.path()), QStringList { u"x/9.opf"_s });
    QCOMPARE(foundBelow(outerResult, outer.path()),
        QStringList({ u"o.opf"_s, u"a/1.opf"_s, u"a/deep/2.opf"_s, u"b/3.opf"_s }));
    // The outer walk ends in its own top folder although the inner one had moved the process
    // elsewhere.
    QCOMPARE(realPath(QDir::currentPath()), realPath(outer.path()));
}

// A subfolder that vanishes in mid-walk costs its own files and nothing else: the walk goes on and
// ends where it would have ended.
void TestFileSearch::subfolderRemovedDuringWalk_isSkipped()
{
    QTemporaryDir dir;
    MakeTree(dir.path(), { u"top.opf"_s, u"a/1.opf"_s, u"b/2.opf"_s, u"b/c/3.opf"_s });
    int calls = 0;
    const QList<TFoundFile> result = search(true, dir.path(), QStringLiteral("*.opf"), [&](const QString &) {
        // The first status comes when the top folder's files are taken and "a" is next, so "b"
        // disappears before its turn.
        if (++calls == 1)
            QVERIFY(QDir(dir.path() + QStringLiteral("/b")).removeRecursively());
    });
    // The folder it stands in is not listed a second time in place of the missing one.
    QCOMPARE(foundBelow(result, dir.path()), QStringList({ u"top.opf"_s, u"a/1.opf"_s }));
    QCOMPARE(realPath(QDir::currentPath()), realPath(dir.path()));
}

void TestFileSearch::stopFlag_endsTheWalk_data()
{
    QTest::addColumn<int>("stopAtStatus"); // 0: set before the search; -1: never
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("statusCalls"); // no subfolder is approached once the flag is seen

    // Three subfolders are entered, so there are three calls: before "a", before "a/in" and before
    // "b".
    QTest::newRow("never set") << -1
                               << QStringList { u"r.opf"_s, u"a/1.opf"_s, u"a/2.opf"_s, u"a/in/3.opf"_s, u"b/4.opf"_s }
                               << 3;
    QTest::newRow("set before the search") << 0 << QStringList {} << 0;
    // The flag is set between the status and the entry into "a", so the top folder's file is all
    // there is.
    QTest::newRow("set before the first subfolder") << 1 << QStringList { u"r.opf"_s } << 1;
    // The second status comes inside "a", before "a/in". The files of "a" are already taken and
    // stay, and the stop also holds for "b" one level up.
    QTest::newRow("set inside a subfolder") << 2 << QStringList { u"r.opf"_s, u"a/1.opf"_s, u"a/2.opf"_s } << 2;
}

void TestFileSearch::stopFlag_endsTheWalk()
{
    QFETCH(int, stopAtStatus);
    QFETCH(QStringList, expected);
    QFETCH(int, statusCalls);
    QTemporaryDir dir;
    MakeTree(dir.path(), { u"r.opf"_s, u"a/1.opf"_s, u"a/2.opf"_s, u"a/in/3.opf"_s, u"b/4.opf"_s });

    // The search gets this variable itself and looks at it during the walk, so a change made from
    // a queued call takes effect.
    bool stop = stopAtStatus == 0;
    int calls = 0;
    QList<TFoundFile> result;
    FindFilesRecursive(
        dir.path(), QStringLiteral("*.opf"), result,
        [&](const QString &) {
            // A Cancel handler would set the flag from the event processing that follows the status.
            if (++calls == stopAtStatus)
                QMetaObject::invokeMethod(
                    this, [&stop] { stop = true; }, Qt::QueuedConnection);
        },
        stop);
    QCOMPARE(foundBelow(result, dir.path()), expected);
    QCOMPARE(calls, statusCalls);
    // Holds for the row with the flag set beforehand too: the folder is entered even though
    // nothing is listed.
    QCOMPARE(realPath(QDir::currentPath()), realPath(dir.path()));
}

// Links can make a folder reachable by several ways or contain itself. The walk must end, and must
// list a folder's files under the first way it comes to.
void TestFileSearch::linkLoop_eachFolderWalkedOnce()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QTemporaryDir outside;
    MakeTree(dir.path(), { u"a/1.opf"_s });
    MakeTree(outside.path(), { u"e.opf"_s });
    const QString root = dir.path() + QLatin1Char('/');
    QVERIFY(QFile::link(dir.path(), root + QStringLiteral("a/back"))); // back to the top: a loop
    QVERIFY(QFile::link(root + QStringLiteral("a"), root + QStringLiteral("a/self"))); // into itself
    QVERIFY(QFile::link(root + QStringLiteral("a"), root + QStringLiteral("z"))); // a second way into a
    QVERIFY(QFile::link(outside.path(), root + QStringLiteral("ext"))); // out of the tree, walked once
    QVERIFY(QFile::link(root + QStringLiteral("ext"), root + QStringLiteral("ext2")));

    bool stop = false;
    int calls = 0;
    QList<TFoundFile> result;
    // A walk that went round the loop would be stopped here instead of hanging the test.
    FindFilesRecursive(
        dir.path(), QStringLiteral("*.opf"), result, [&](const QString &) { stop = ++calls > 100; }, stop);
    // The callback sets the flag at the 101st status, so a flag still false means that the walk
    // came to its end by itself.
    QVERIFY(!stop);
    // "a" sorts before "z" and "ext" before "ext2", so these are the names that the files are
    // found under. The links "back" and "self" lead to folders already walked and add nothing.
    QCOMPARE(foundBelow(result, dir.path()), QStringList({ u"a/1.opf"_s, u"ext/e.opf"_s }));
#else
    QSKIP("links are made with Unix tools");
#endif
}

void TestFileSearch::sizeAndTimeStamp_fromTheFile_data()
{
    QTest::addColumn<qint64>("size");
    // The zone matters because the stamp is a local time: the same instant gives different stamps
    // under different settings.
    QTest::addColumn<QByteArray>("zone"); // the TZ setting while the file is written and found; empty: as it is
    QTest::addColumn<QDate>("date"); // local last-write time
    QTest::addColumn<QTime>("time");
    QTest::addColumn<qint32>("expectedSize");
    QTest::addColumn<double>("expectedStamp"); // NaN: any value

    const QDate day(2021, 3, 4);
    const QTime odd(10, 20, 31);
    // 2021-03-04 is day 44259; 10:20:30 is 37230 seconds into it (odd seconds round down to even).
    const double oddStamp = 44259 + 37230 / 86400.0;
    QTest::newRow("small file, odd second") << qint64(5) << QByteArray() << day << odd << 5 << oddStamp;
    // In a TZ setting the sign is reversed: JST-9 is nine hours ahead of UTC. The file's time is
    // 01:20:31 in UTC, yet the stamp must say 10:20:30.
    QTest::newRow("local time east of UTC") << qint64(5) << QByteArray("JST-9") << day << odd << 5 << oddStamp;
    // With local time five hours behind, 22:00 is already 03:00 of 5 March in UTC. The stamp must
    // stay on day 44259.
    QTest::newRow("local time west of UTC, day before in UTC")
        << qint64(5) << QByteArray("EST5EDT,M3.2.0,M11.1.0") << day << QTime(22, 0, 0) << 5 << 44259 + 22 / 24.0;
    // Stamps count days from 30 December 1899, with the time of day as the fraction. Midnight
    // leaves no fraction, so 36526 is exact.
    QTest::newRow("even second, midnight")
        << qint64(0) << QByteArray() << QDate(2000, 1, 1) << QTime(0, 0, 0) << 0 << 36526.0;
    // The size field has 32 bits with a sign: 2^31 comes out as -2147483648.
    QTest::newRow("over 2 GiB wraps negative")
        << (qint64(1) << 31) << QByteArray() << day << odd << std::numeric_limits<qint32>::min() << qQNaN();
    // 2^32 + 5 loses its upper half and leaves 5.
    QTest::newRow("over 4 GiB keeps the low 32 bits")
        << (qint64(1) << 32) + 5 << QByteArray() << day << odd << 5 << qQNaN();
    // Packed file times cannot hold a time before 1980; the search must not fail on it and still gives the date.
    QTest::newRow("before 1980") << qint64(1) << QByteArray() << QDate(1960, 6, 15) << QTime(12, 0, 1) << 1 << 22082.5;
}

void TestFileSearch::sizeAndTimeStamp_fromTheFile()
{
    QFETCH(qint64, size);
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(qint32, expectedSize);
    QFETCH(double, expectedStamp);
    // Whether TZ was set is remembered apart from its value, since qgetenv gives an empty result
    // for an unset variable as well as for an empty one.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const QByteArray previousZone = qgetenv("TZ");
    // A failed check returns from the middle of the function; the guard puts the zone back then
    // too, so that later rows do not run in a foreign one.
    const auto restoreZone = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", previousZone);
        else
            qunsetenv("TZ");
    });
    // Must come before the file's time is made: QDateTime(date, time) is read in the local zone in
    // force at that moment.
    if (!zone.isEmpty())
        qputenv("TZ", zone);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("f.opf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size)); // sparse: no disk is spent on the large sizes
    // Done after the resizing, which would set the modification time anew, and before close(),
    // because the file has to be open for it.
    QVERIFY(file.setFileTime(QDateTime(date, time), QFileDevice::FileModificationTime));
    file.close();

    const QList<TFoundFile> result = search(false, dir.path(), QStringLiteral("*.opf"));
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.at(0).Size, expectedSize);
    if (!std::isnan(expectedStamp)) {
        // The tolerance of 1e-9 days is about 0.09 ms. A wrong second, about 1.2e-5 days, is well
        // beyond it.
        QVERIFY2(std::abs(result.at(0).TimeStamp - expectedStamp) < 1e-9,
            qPrintable(QString::number(result.at(0).TimeStamp, 'f', 9)));
    } else {
        // Rows without an expected stamp still ask for a real number, not NaN or infinity.
        QVERIFY(std::isfinite(result.at(0).TimeStamp));
    }
}

// A core application without a GUI is enough here, as the queued calls need just an event loop.
QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"

void TestFileSearch::fileNames_matchTheRecordSearch_data()
{
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<QString>("folder"); // below the test folder; "" is the test folder itself
    for (const bool recursive : { false, true }) {
        const char *kind = recursive ? "tree" : "flat";
        QTest::addRow("%s", kind) << recursive << u""_s;
        QTest::addRow("%s, folder missing", kind) << recursive << u"missing"_s;
    }
}

// The search without records is the same search: same files in the same order, same progress texts, same
// message and current directory; only the records are not made.
void TestFileSearch::fileNames_matchTheRecordSearch()
{
    QFETCH(bool, recursive);
    QFETCH(QString, folder);
    QTemporaryDir dir;
    MakeTree(dir.path(),
        { u"b.opf"_s, u"A.OPF"_s, u".x.opf"_s, u"note.txt"_s, u"zz/z1.opf"_s, u"Sub/c.opf"_s, u"Sub/deeper/d.opf"_s,
            u".hid/h.opf"_s, u"old.opf/in.opf"_s, u"empty/"_s, u"Sub/deeper/more/"_s });
    const QString searched = folder.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + folder;
    const bool stop = false;

    TTestDialogs dialogs;
    QList<TFoundFile> records;
    QStringList recordStatuses;
    if (recursive)
        FindFilesRecursive(
            searched, u"*.opf"_s, records, [&](const QString &text) { recordStatuses << text; }, stop);
    else
        FindFiles(searched, u"*.opf"_s, records);
    // Noted before the directory is set back for the second search.
    const QString recordDirectory = QDir::currentPath();

    // Without this the second search would start where the first one ended, and the directory
    // check below would pass even if it moved nowhere.
    QVERIFY(QDir::setCurrent(m_elsewhere.path()));
    QStringList paths;
    QStringList statuses;
    int deliveries = 0;
    // Hands over names folder by folder: the folder's full path with its separator, and the list
    // of matching names in it.
    FindFileNames(
        searched, u"*.opf"_s, recursive,
        [&](const QString &here, const QStringList &names) {
            ++deliveries;
            // A folder without matches must not be delivered. In a lambda a failed check leaves
            // the lambda alone, but the test is still marked as failed.
            QVERIFY(!names.isEmpty());
            for (const QString &name : names)
                paths << here + name;
        },
        [&](const QString &text) { statuses << text; }, stop);

    QStringList recordPaths;
    for (const TFoundFile &record : records)
        recordPaths << record.Folder + record.FileName;
    // For a missing folder both lists are empty, so this also shows that a failed search delivers
    // nothing.
    QCOMPARE(paths, recordPaths);
    QCOMPARE(statuses, recordStatuses);
    QCOMPARE(QDir::currentPath(), folder.isEmpty() ? recordDirectory : m_elsewhere.path());
    // One collector serves both searches, so a missing folder gives two messages, one from each.
    QCOMPARE(dialogs.informations.size(), folder.isEmpty() ? 0 : 2);
    if (folder.isEmpty()) {
        // Guards against two searches that agree on finding too little: the tree has two matches
        // at the top and one each in "old.opf", "Sub", "Sub/deeper" and "zz".
        QCOMPARE(paths.size(), recursive ? 6 : 2);
        // These are five folders with matches. "empty" and "Sub/deeper/more" are walked but cause
        // no call.
        QCOMPARE(deliveries, recursive ? 5 : 1); // one call per folder holding matches
    }
}
