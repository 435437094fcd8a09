/*
 * Feeds drags and drops into Qt at the platform level, so they pass through the window's own event
 * handling instead of calling a handler directly. Each test lays out a tree of files, wraps some
 * of its entries as file URLs, sends them to a point over one of the two list boxes and compares
 * the answer and the resulting list. The point is given in window coordinates and the target is
 * left to Qt. One test does the same from a timer while a run is going on.
 */
#include "app/Unit1.h"
#include "platform/ListBox.h"
#include "support/Controls.h"
#include "support/Packages.h"
#include "support/ScopedEnv.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#ifdef ZEMBRIX_HAVE_QPA
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>
#endif

using namespace Qt::StringLiterals;

// Files and folders dragged from a file manager onto the package list, delivered as the window system delivers
// them: a drag over a point of the window, then the drop.
class TestDropOntoList : public QObject
{
    Q_OBJECT

    struct TWindow
    {
        // Order matters: the form's constructor takes the folder's path and the list is looked up
        // in the finished form. Destruction runs the other way, so the window is gone before its
        // folder is removed.
        QTemporaryDir programFolder;
        TForm1 form { nullptr, programFolder.path() };
        TListBox *list = FindControl<TListBox>(form, "lbPackages");

        TWindow()
        {
            form.show();
            // QVERIFY would only return from this constructor and let the test go on with a hidden
            // window, so a failure ends the program.
            if (!QTest::qWaitForWindowExposed(&form))
                qFatal("the window does not show");
        }
        QPoint overList() const { return list->mapTo(&form, list->rect().center()); }
        QPoint overLogs() const
        {
            const auto *logs = FindControl<QWidget>(form, "lbLogs");
            return logs->mapTo(&form, logs->rect().center());
        }
    };

private slots:
    void initTestCase()
    {
#ifndef ZEMBRIX_HAVE_QPA
        // A skip in initTestCase skips all the tests of the class, so the empty versions of dragAt
        // and dropAt below only have to compile.
        QSKIP("delivering drags as the window system does needs Qt's platform headers");
#endif
    }
    void init()
    {
        m_startFolder = QDir::currentPath();
        // A global that the row without subfolders sets to false; the other tests need it true to
        // find packages in nested folders.
        IncludeSubfolders = true;
        m_books = std::make_unique<QTemporaryDir>();
        QVERIFY(m_books->isValid());
        m_root = NativeFolder(m_books->path());
    }
    void cleanup()
    {
        // Restored before the books are deleted, since Windows does not remove a folder that is a
        // process's current one.
        QDir::setCurrent(m_startFolder);
        m_books.reset();
    }

    void drop_queuesPackagesAndImportsFolders_data()
    {
        QTest::addColumn<bool>("includeSubfolders");
        QTest::addColumn<QStringList>("listed");
        // old.opf is a folder despite its ending: it is searched, not queued itself. The order
        // ignores letter case, so old.opf stands before Series, which a case-sensitive sort would
        // put first.
        QTest::newRow("with subfolders") << true
                                         << QStringList { u"Alpha.opf"_s, u"Beta.OPF"_s, u"Shelf/1.opf"_s,
                                                u"Shelf/old.opf/inner.opf"_s, u"Shelf/Series/2.opf"_s };
        QTest::newRow("without subfolders")
            << false << QStringList { u"Alpha.opf"_s, u"Beta.OPF"_s, u"Shelf/1.opf"_s };
    }
    void drop_queuesPackagesAndImportsFolders()
    {
        QFETCH(bool, includeSubfolders);
        QFETCH(QStringList, listed);
        MakeTree(m_books->path(),
            { u"Alpha.opf"_s, u"beta.opf"_s, u"Beta.OPF"_s, u"notes.txt"_s, u"Shelf/1.opf"_s, u"Shelf/x.txt"_s,
                u"Shelf/Series/2.opf"_s, u"Shelf/old.opf/inner.opf"_s });
        TTestDialogs dialogs;
        TWindow window;
        IncludeSubfolders = includeSubfolders;
        // A made-up folder, compared again after the drop: importing a dropped folder must leave
        // the user's own choice as it was.
        PackageFolder = u"/where/the/user/was/"_s;
        // Already listed in another letter case: not listed twice.
        window.list->Items()->Add(m_root + u"beta.opf"_s);
        window.list->Items()->Delete(0);
        window.list->Items()->Add(m_root + u"Beta.OPF"_s);

        // Two entries add packages, Alpha.opf and Shelf. BETA.opf adds none on either kind of file
        // system: it is the listed Beta.OPF where letter case is ignored, and a missing file where
        // it counts.
        const auto data = mime({ u"Alpha.opf"_s, u"notes.txt"_s, u"missing.opf"_s, u"Shelf"_s, u"BETA.opf"_s });
        QCOMPARE(dragAt(window, *data, window.overList()), Qt::CopyAction);
        QVERIFY(dropAt(window, *data, window.overList()));
        // Polled, so packages queued only after the drop has been answered still count. With
        // subfolders the list must reach five: the one already there, Alpha.opf and three from
        // Shelf.
        QTRY_COMPARE(window.list->Count(), listed.size());

        QCOMPARE(below(window.list->Items()->Items()), listed);
        QCOMPARE(PackageFolder, u"/where/the/user/was/"_s);
        QVERIFY(FindControl<QAction>(window.form, "Publish1")->isEnabled());
        QVERIFY(FindControl<QAction>(window.form, "DeletePackages1")->isEnabled());
        QVERIFY(dialogs.informations.isEmpty() && dialogs.errorReports.isEmpty());
    }

    void drag_offersCopyOnlyOverTheListForUsableItems_data()
    {
        QTest::addColumn<QStringList>("dragged");
        QTest::addColumn<bool>("overList");
        QTest::addColumn<bool>("offered");
        QTest::newRow("a package over the list") << QStringList { u"Alpha.opf"_s } << true << true;
        QTest::newRow("a folder over the list") << QStringList { u"Shelf"_s } << true << true;
        QTest::newRow("one usable among others") << QStringList { u"notes.txt"_s, u"Shelf"_s } << true << true;
        QTest::newRow("a package over the failed printings") << QStringList { u"Alpha.opf"_s } << false << false;
        QTest::newRow("nothing usable") << QStringList { u"notes.txt"_s, u"missing.opf"_s } << true << false;
    }
    void drag_offersCopyOnlyOverTheListForUsableItems()
    {
        QFETCH(QStringList, dragged);
        QFETCH(bool, overList);
        QFETCH(bool, offered);
        MakeTree(m_books->path(), { u"Alpha.opf"_s, u"notes.txt"_s, u"Shelf/1.opf"_s });
        TTestDialogs dialogs;
        TWindow window;
        const QPoint where = overList ? window.overList() : window.overLogs();

        const auto data = mime(dragged);
        QCOMPARE(dragAt(window, *data, where), offered ? Qt::CopyAction : Qt::IgnoreAction);
        QCOMPARE(dropAt(window, *data, where), offered);
        // A refused drop expects an empty list, which is true at once; the short wait gives a
        // package queued late the time to show up. Each accepted row ends with one package, as
        // Shelf holds only 1.opf.
        QTest::qWait(20);
        QCOMPARE(window.list->Count(), offered ? 1 : 0);
    }

    void dragFromBesideTheListOntoIt_isOffered()
    {
        MakeTree(m_books->path(), { u"Alpha.opf"_s });
        TTestDialogs dialogs;
        TWindow window;
        const auto data = mime({ u"Alpha.opf"_s });
        // A refusal at the first point must not hold for the rest of the drag: the same data moves
        // on to the list without leaving the window in between.
        QCOMPARE(dragAt(window, *data, window.overLogs()), Qt::IgnoreAction);
        QCOMPARE(dragAt(window, *data, window.overList()), Qt::CopyAction);
        QVERIFY(dropAt(window, *data, window.overList()));
        QTRY_COMPARE(window.list->Count(), 1);
    }

    // The list is disabled during a run; what is dropped then is queued and compiled by the same run.
    void dropDuringPrintRun_isQueuedAndCompiled()
    {
        QTemporaryDir compiler;
        QVERIFY2(!InstallStandin(compiler.path()).isEmpty(), "ZEMBRIX_STANDIN is not set");
        QVERIFY(WriteValidPackage(m_root + u"a/First.opf"_s) && WriteValidPackage(m_root + u"b/Second.opf"_s));
        QVERIFY(WriteBrokenPackage(m_root + u"c/Dropped.opf"_s, TPackageFault::NoSpine));
        QVERIFY(WriteBrokenPackage(m_root + u"d/Inner/FromFolder.opf"_s, TPackageFault::NoManifest));
        // Set before the run starts, because a child process takes its environment at launch.
        TScopedEnv slow("QUARVEL_SLEEP_MS", QByteArray("300"));
        TTestDialogs dialogs;
        TWindow window;
        CompilerFolder = NativeFolder(compiler.path());
        window.list->Items()->AddBatch({ m_root + u"a/First.opf"_s, m_root + u"b/Second.opf"_s }, true);
        // The list was filled directly, so the commands are brought up to date by hand; an action
        // that is disabled ignores trigger().
        window.form.UpdatePackageCommands();

        const auto data = mime({ u"c/Dropped.opf"_s, u"d"_s });
        Qt::DropAction offered = Qt::IgnoreAction;
        bool dropped = false;
        bool listWasDisabled = false;
        QTimer probe;
        // Tries at each tick until one drop is accepted during the run, then does nothing more.
        // The state of the list is read before the drag, so it is the state the drop meets.
        connect(&probe, &QTimer::timeout, &window.form, [&] {
            if (dropped || !window.form.PrintRunning())
                return;
            listWasDisabled = !window.list->isEnabled();
            offered = dragAt(window, *data, window.overList());
            dropped = dropAt(window, *data, window.overList());
        });
        probe.start(20);
        // Started from the event loop, so the test reaches the wait below even if trigger() does
        // not return until the run is over.
        QTimer::singleShot(0, &window.form, [&] { FindControl<QAction>(window.form, "Publish1")->trigger(); });
        // Before the run starts PrintRunning() is false too; requiring the drop as well keeps the
        // wait from ending at that moment.
        QTRY_VERIFY_WITH_TIMEOUT(dropped && !window.form.PrintRunning(), 20000);

        QVERIFY(listWasDisabled);
        QCOMPARE(offered, Qt::CopyAction);
        QCOMPARE(window.list->Count(), 0);
        // The two dropped packages are broken on purpose: their error logs prove that this run
        // compiled them, while the two valid ones queued at the start leave no entry.
        QCOMPARE(FindControl<TListBox>(window.form, "lbLogs")->Items()->Items(),
            (QStringList { u"Dropped"_s, u"FromFolder"_s }));
    }

private:
    std::unique_ptr<QMimeData> mime(const QStringList &belowRoot) const
    {
        QList<QUrl> urls;
        // Entries need not exist on disk, which is how missing.opf gets into a drag.
        for (const QString &entry : belowRoot)
            urls << QUrl::fromLocalFile(m_books->path() + QLatin1Char('/') + entry);
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }
    QStringList below(const QStringList &paths) const
    {
        QStringList relative;
        // Forward slashes let the expected lists read the same on every platform. A path outside
        // the root is kept whole, so it shows up in a failed comparison.
        for (const QString &path : paths)
            relative << QDir::fromNativeSeparators(path.startsWith(m_root) ? path.mid(m_root.size()) : path);
        return relative;
    }
#ifdef ZEMBRIX_HAVE_QPA
    static Qt::DropAction dragAt(TWindow &window, const QMimeData &data, QPoint where)
    {
        // The source offers copy, move and link, so the action returned is the window's own
        // choice.
        const QPlatformDragQtResponse response = QWindowSystemInterface::handleDrag(window.form.windowHandle(), &data,
            where, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::LeftButton, Qt::NoModifier);
        return response.isAccepted() ? response.acceptedAction() : Qt::IgnoreAction;
    }
    static bool dropAt(TWindow &window, const QMimeData &data, QPoint where)
    {
        const QPlatformDropQtResponse response = QWindowSystemInterface::handleDrop(window.form.windowHandle(), &data,
            where, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::LeftButton, Qt::NoModifier);
        // Being accepted is not enough: a drop taken as a move would tell the source that it may
        // delete the user's files.
        return response.isAccepted() && response.acceptedAction() == Qt::CopyAction;
    }
#else
    static Qt::DropAction dragAt(TWindow &, const QMimeData &, QPoint) { return Qt::IgnoreAction; }
    static bool dropAt(TWindow &, const QMimeData &, QPoint) { return false; }
#endif

    QString m_startFolder;
    std::unique_ptr<QTemporaryDir> m_books;
    // Native spelling of the books' folder with its closing separator, so a relative name can be
    // appended directly and below() can cut it off as a prefix.
    QString m_root;
};

QTEST_MAIN(TestDropOntoList)
#include "tst_dropontolist.moc"
