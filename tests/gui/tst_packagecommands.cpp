/*
 * Drives the main window's package list by link clicks, menu actions and direct calls, then
 * compares the list, the remembered PackageFolder, the current directory and the enabled state of
 * the delete and publish commands. A test usually fills a temporary tree, builds a TWindow and
 * queues dialog replies in TTestDialogs before the click that consumes them. PackageFolder,
 * IncludeSubfolders and the current directory belong to the whole process, so init and cleanup
 * reset what the next test depends on, and tests that check PackageFolder against an old value
 * assign it themselves. To see whether the command-state rule ran, a test first forces the
 * commands into the opposite state.
 */
#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/ListBox.h"
#include "support/Controls.h"
#include "support/SettingsVars.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {




// Resolves symbolic links, so a temporary folder reached through a link still equals the path the
// system reports as the current directory. The result is empty for a path that does not exist, so
// both sides of a comparison need to exist.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

const QString notReady = u"Drive is not ready or unavailable."_s;
const QString pickerTitle = u"Please select a folder to add."_s;

} // namespace

// The package commands of the main window: Add package(s), Add folder and Delete package(s), with the dialogs
// answered in code.
class TestPackageCommands : public QObject
{
    Q_OBJECT

    // A main window on a program folder of its own, with its package controls at hand.
    struct TWindow
    {
        // Declared before the form because the form's initializer takes its path. Members are
        // destroyed in reverse order, so the folder also outlives the form.
        QTemporaryDir programFolder;
        TForm1 form { nullptr, programFolder.path() };
        TListBox *list = FindControl<TListBox>(form, "lbPackages");

        // Sends a real mouse click, which Qt does not deliver to a disabled widget. A test that
        // may have disabled the link has to call the handler directly.
        void click(const char *link) { QTest::mouseClick(FindControl<THotLabel>(form, link), Qt::LeftButton); }
        // Cuts the root off the entries and turns separators into '/', so expectations read the
        // same on every platform: with root /tmp/x, the entry /tmp/x/a/1.opf becomes a/1.opf. An
        // entry outside the root is kept whole and so shows up in the comparison.
        QStringList listedBelow(const QString &root) const
        {
            const QString prefix = NativeFolder(root);
            QStringList below;
            for (const QString &item : list->Items()->Items())
                below << QDir::fromNativeSeparators(item.startsWith(prefix) ? item.mid(prefix.size()) : item);
            return below;
        }
        // Delete package(s) and Publish, link and menu item: all four must agree.
        bool packageCommandsEnabled()
        {
            // The delete link is the reference for the other three. A disagreement ends the test
            // program through qFatal, since the QtTest check macros return without a value and
            // cannot be used in a function that returns bool.
            const bool enabled = FindControl<THotLabel>(form, "hbDeletePackages")->isEnabled();
            for (const char *link : { "hbPublish" })
                if (FindControl<THotLabel>(form, link)->isEnabled() != enabled)
                    qFatal("%s disagrees", link);
            for (const char *item : { "DeletePackages1", "Publish1" })
                if (FindControl<QAction>(form, item)->isEnabled() != enabled)
                    qFatal("%s disagrees", item);
            return enabled;
        }
        // Puts the four commands into the state the list does not call for, so a test sees whether the
        // command-state rule was applied.
        void setPackageCommands(bool enabled)
        {
            // The four are set together because packageCommandsEnabled aborts when they differ.
            FindControl<THotLabel>(form, "hbDeletePackages")->setEnabled(enabled);
            FindControl<THotLabel>(form, "hbPublish")->setEnabled(enabled);
            FindControl<QAction>(form, "DeletePackages1")->setEnabled(enabled);
            FindControl<QAction>(form, "Publish1")->setEnabled(enabled);
        }
    };

private slots:
    // Runs before every test function and every data row. IncludeSubfolders is set again because a
    // row of the Add folder test may have left it false.
    void init()
    {
        m_startFolder = QDir::currentPath();
        IncludeSubfolders = true;
    }
    // Add folder makes the chosen folder the current directory, and that temporary folder is gone
    // once the test function has returned, so the next test must not start from there.
    void cleanup() { QDir::setCurrent(m_startFolder); }

    void addPackages_addsChosenFilesSortedAndRemembersTheirFolder()
    {
        QTemporaryDir books;
        MakeTree(books.path(), { u"c.opf"_s, u"A.opf"_s, u"b.OPF"_s });
        TTestDialogs dialogs;
        TWindow window;
        // Differs from the folder of the chosen files, so the checks can tell where the dialog
        // opened from what was remembered afterwards.
        PackageFolder = u"/where/the/user/was/"_s;
        window.form.OpenDialog1.FileName = u"left over"_s;
        const QString folder = NativeFolder(books.path());
        // The reply is deliberately unsorted, so the order A, b, c seen later comes from the list
        // and not from the dialog.
        dialogs.openFilesReplies << QStringList { folder + u"c.opf"_s, folder + u"A.opf"_s, folder + u"b.OPF"_s };

        window.click("hbAddPackages");

        QCOMPARE(dialogs.openFilesAsked.size(), 1);
        QCOMPARE(dialogs.openFilesAsked.at(0).first, u"/where/the/user/was/"_s);
        QCOMPARE(dialogs.openFilesAsked.at(0).second, u"Package Files (*.opf)"_s);
        QCOMPARE(window.listedBelow(books.path()), (QStringList { u"A.opf"_s, u"b.OPF"_s, u"c.opf"_s }));
        QCOMPARE(PackageFolder, folder);
        QVERIFY(window.packageCommandsEnabled());
    }

    // Entries are compared as text, ignoring case. /books/book.OPF matches the listed
    // /books/BOOK.opf and is dropped, while /Shelf/../books/book.OPF is not resolved to the same
    // place and is added.
    void addPackages_fileListedInOtherCase_addsNothingButRemembersFolder()
    {
        TTestDialogs dialogs;
        TWindow window;
        window.list->Items()->Add(u"/books/BOOK.opf"_s);
        window.setPackageCommands(false);
        dialogs.openFilesReplies << QStringList { u"/Shelf/../books/book.OPF"_s, u"/books/book.OPF"_s };
        FindControl<QAction>(window.form, "AddPackages1")->trigger();

        QCOMPARE(window.list->Items()->Items(), (QStringList { u"/books/BOOK.opf"_s, u"/Shelf/../books/book.OPF"_s }));
        // This is the folder of the first chosen file, unresolved; the second file would have
        // given /books/.
        QCOMPARE(PackageFolder, u"/Shelf/../books/"_s);
        QVERIFY(window.packageCommandsEnabled());
    }

    void addPackages_cancelled_changesNothing()
    {
        TTestDialogs dialogs;
        TWindow window;
        PackageFolder = u"/kept/"_s;
        // With an empty list the rule would disable the commands, so finding them still enabled
        // proves that a cancelled dialog returns before the rule. No reply is queued, which stands
        // for Cancel.
        window.setPackageCommands(true);
        window.click("hbAddPackages");
        QCOMPARE(dialogs.openFilesAsked.size(), 1);
        QCOMPARE(window.list->Count(), 0);
        QCOMPARE(PackageFolder, u"/kept/"_s);
        QVERIFY(window.packageCommandsEnabled()); // the rule was not applied
    }

    void addFolder_addsThePackagesOfFolderOrTree_data()
    {
        QTest::addColumn<bool>("includeSubfolders");
        QTest::addColumn<bool>("viaMenu");
        QTest::addColumn<QStringList>("expected");
        // The order ignores case: b.opf comes before Book.OPF because '.' sorts before 'o',
        // whereas a case-sensitive sort would put Book.OPF first.
        const QStringList top { u"a.Opf"_s, u"b.opf"_s, u"Book.OPF"_s };
        QTest::newRow("folder only") << false << false << top;
        QTest::newRow("with subfolders") << true << false
                                         << top
                + QStringList { u"old.opf/inner.opf"_s, u"Series/1.opf"_s, u"Series/deeper/2.opf"_s };
        QTest::newRow("from the menu") << false << true << top;
    }
    void addFolder_addsThePackagesOfFolderOrTree()
    {
        QFETCH(bool, includeSubfolders);
        QFETCH(bool, viaMenu);
        QFETCH(QStringList, expected);
        QTemporaryDir books;
        // Besides the packages, the tree holds what must stay out of the list: another file type,
        // a hidden file and a package in a hidden folder. old.opf is a folder despite its name, so
        // it is entered and not listed itself. A trailing slash makes an empty folder.
        MakeTree(books.path(),
            { u"b.opf"_s, u"Book.OPF"_s, u"a.Opf"_s, u"notes.txt"_s, u".hidden.opf"_s, u".hiddenfolder/h.opf"_s,
                u"old.opf/inner.opf"_s, u"Series/1.opf"_s, u"Series/deeper/2.opf"_s, u"empty/"_s });
        TTestDialogs dialogs;
        TWindow window;
        IncludeSubfolders = includeSubfolders;
        PackageFolder = u"/where/the/user/was/"_s;
        dialogs.browseReplies << books.path();

        if (viaMenu)
            FindControl<QAction>(window.form, "AddFolder1")->trigger();
        else
            window.click("hbAddFolder");

        QCOMPARE(dialogs.browseAsked.size(), 1);
        QCOMPARE(dialogs.browseAsked.at(0).first, pickerTitle);
        QCOMPARE(dialogs.browseAsked.at(0).second, u"/where/the/user/was/"_s);
        QCOMPARE(PackageFolder, NativeFolder(books.path()));
        QCOMPARE(window.listedBelow(books.path()), expected);
        QVERIFY(window.packageCommandsEnabled());
        // Add folder also moves the process into the chosen folder, with or without subfolders.
        QCOMPARE(canonical(QDir::currentPath()), canonical(books.path()));
        QCOMPARE(dialogs.informations, QStringList());
    }

    void addFolder_sameFolderTwice_addsNothingTheSecondTime()
    {
        QTemporaryDir books;
        MakeTree(books.path(), { u"a.opf"_s, u"sub/b.opf"_s });
        TTestDialogs dialogs;
        TWindow window;
        // Already listed under another letter case.
        window.list->Items()->Add(NativeFolder(books.path()) + u"A.OPF"_s);
        // One reply is used per click, so both clicks choose the same folder.
        dialogs.browseReplies << books.path() << books.path();
        window.click("hbAddFolder");
        const QStringList listed = window.list->Items()->Items();
        // The seeded A.OPF already covers a.opf, so the first click adds just sub/b.opf: 1 + 1 =
        // 2.
        QCOMPARE(listed.size(), 2);

        // Disabled although the list has entries, so the rule must enable them again even when the
        // second click adds nothing.
        window.setPackageCommands(false);
        window.click("hbAddFolder");
        QCOMPARE(window.list->Items()->Items(), listed);
        QVERIFY(window.packageCommandsEnabled()); // applied all the same
    }

    void addFolder_cancelled_changesNothing()
    {
        TTestDialogs dialogs;
        TWindow window;
        PackageFolder = u"/kept/"_s;
        const QString before = QDir::currentPath();
        window.setPackageCommands(true);
        window.click("hbAddFolder");
        QCOMPARE(dialogs.browseAsked.size(), 1);
        QCOMPARE(PackageFolder, u"/kept/"_s);
        QCOMPARE(window.list->Count(), 0);
        QVERIFY(window.packageCommandsEnabled()); // the rule was not applied
        QCOMPARE(QDir::currentPath(), before);
    }

    void addFolder_emptyOrMissingFolder_remembersItAndAddsNothing_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("empty folder") << u"empty"_s << QStringList {};
        // This folder is never created. It differs from the empty one in the message shown, not in
        // what is remembered.
        QTest::newRow("missing folder") << u"gone"_s << QStringList { notReady };
    }
    void addFolder_emptyOrMissingFolder_remembersItAndAddsNothing()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, messages);
        QTemporaryDir books;
        MakeTree(books.path(), { u"empty/"_s });
        TTestDialogs dialogs;
        TWindow window;
        // The list stays empty, so the commands must end up disabled. Starting from enabled shows
        // that the rule ran even though nothing was added.
        window.setPackageCommands(true);
        dialogs.browseReplies << books.path() + u'/' + folder;
        window.click("hbAddFolder");
        QCOMPARE(PackageFolder, NativeFolder(books.path() + u'/' + folder));
        QCOMPARE(window.list->Count(), 0);
        QVERIFY(!window.packageCommandsEnabled()); // applied: the list is empty
        QCOMPARE(dialogs.informations, messages);
    }

    // A second Add folder clicked while the first one walks its tree runs to its end inside the first; the first
    // keeps to its own tree and ends in its own folder.
    void addFolder_clickedAgainDuringTheWalk_addsBothFolders()
    {
        QTemporaryDir outer;
        QTemporaryDir inner;
        MakeTree(outer.path(), { u"o.opf"_s, u"a/1.opf"_s, u"b/2.opf"_s });
        MakeTree(inner.path(), { u"x/9.opf"_s, u"y/"_s });
        TTestDialogs dialogs;
        TWindow window;
        dialogs.browseReplies << outer.path() << inner.path();
        // The timer can fire only once events are processed, which happens while the first click
        // walks its tree. The first click has therefore already taken the outer reply, and the
        // nested one gets the inner.
        QTimer::singleShot(0, &window.form, [&window] { window.click("hbAddFolder"); });

        window.click("hbAddFolder");

        QCOMPARE(dialogs.browseAsked.size(), 2);
        // The second picker opens at the outer folder, so PackageFolder is already updated before
        // the walk begins.
        QCOMPARE(dialogs.browseAsked.at(1).second, NativeFolder(outer.path()));
        const QString x = NativeFolder(inner.path()) + u"x"_s + QDir::separator() + u"9.opf"_s;
        for (const QString &path : { NativeFolder(outer.path()) + u"o.opf"_s, NativeFolder(outer.path()) + u"a/1.opf"_s,
                 NativeFolder(outer.path()) + u"b/2.opf"_s, x })
            QVERIFY2(window.list->Items()->Find(QDir::toNativeSeparators(path)) >= 0, qPrintable(path));
        QCOMPARE(window.list->Count(), 4);
        QCOMPARE(PackageFolder, NativeFolder(inner.path())); // the folder chosen last
        // The outer call finishes last and sets the current directory last, while PackageFolder
        // keeps the inner choice because it was set before that walk.
        QCOMPARE(canonical(QDir::currentPath()), canonical(outer.path()));
    }

    void addFolder_windowClosedDuringTheWalk_stopsIt()
    {
        QTemporaryDir books;
        MakeTree(books.path(), { u"top.opf"_s, u"a/1.opf"_s, u"b/2.opf"_s, u"c/3.opf"_s });
        TTestDialogs dialogs;
        TWindow window;
        dialogs.browseReplies << books.path();
        // The window has to be visible first, otherwise the check that it is closed would hold
        // without any close.
        window.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.form));
        // Fires during the walk, when events are processed, and not before the click below.
        QTimer::singleShot(0, &window.form, [&window] { window.form.close(); });

        window.click("hbAddFolder");

        // Closed while entering the first subfolder: that one is walked, the walk stops before the next.
        QVERIFY(!window.form.isVisible());
        // The packages directly in the chosen folder are found before the subfolders are entered,
        // so top.opf is present. What was found before the stop is still put into the list.
        QCOMPARE(window.listedBelow(books.path()), (QStringList { u"a/1.opf"_s, u"top.opf"_s }));
    }

    void deletePackages_removesTheSelectedEntries_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("left");
        // Rows count in the sorted list: 1, 3 and 4 are /b, /d and /e, which leaves /a, /c and /f.
        QTest::newRow("scattered") << QList<int> { 1, 3, 4 } << QStringList { u"/a"_s, u"/c"_s, u"/f"_s };
        QTest::newRow("none selected") << QList<int> {}
                                       << QStringList { u"/a"_s, u"/b"_s, u"/c"_s, u"/d"_s, u"/e"_s, u"/f"_s };
        QTest::newRow("all") << QList<int> { 0, 1, 2, 3, 4, 5 } << QStringList {};
    }
    void deletePackages_removesTheSelectedEntries()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, left);
        TTestDialogs dialogs;
        TWindow window;
        // Added in reverse, so the row numbers of the data hold only because the list sorts the
        // batch.
        window.list->Items()->AddBatch({ u"/f"_s, u"/e"_s, u"/d"_s, u"/c"_s, u"/b"_s, u"/a"_s }, true);
        for (const int row : selected)
            window.list->SetSelected(row, true);
        // The opposite of the expected end state. In the row without a selection the commands
        // start disabled and must end enabled, so the rule runs even when nothing is deleted.
        window.setPackageCommands(left.isEmpty());

        // Called directly: the link may have been disabled above.
        window.form.hbDeletePackagesClick();

        QCOMPARE(window.list->Items()->Items(), left);
        QCOMPARE(window.packageCommandsEnabled(), !left.isEmpty());
        QCOMPARE(window.list->SelCount(), 0);
    }

    // Click, Ctrl-click and Shift-click pick the entries to delete.
    void deletePackages_selectionMadeWithTheMouse()
    {
        TTestDialogs dialogs;
        TWindow window;
        window.list->Items()->AddBatch(
            { u"/0"_s, u"/1"_s, u"/2"_s, u"/3"_s, u"/4"_s, u"/5"_s, u"/6"_s, u"/7"_s, u"/8"_s }, true);
        // Filling the list directly does not go through the window's commands, so their state is
        // brought up to date here; a disabled delete link would ignore the click.
        window.form.UpdatePackageCommands();
        window.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.form));
        // The row's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list widget. The window must be shown first for the rows to have a layout.
        const auto clickRow = [&](int row, Qt::KeyboardModifiers modifiers) {
            const QRect rect = window.list->visualRect(window.list->Items()->index(row));
            QTest::mouseClick(window.list->viewport(), Qt::LeftButton, modifiers, rect.center());
        };
        clickRow(1, Qt::NoModifier);
        clickRow(3, Qt::ControlModifier);
        clickRow(5, Qt::ControlModifier);
        QCOMPARE(window.list->SelectedRows(), (QList<int> { 1, 3, 5 }));
        QCOMPARE(window.list->ItemIndex(), 5);
        window.click("hbDeletePackages");
        QCOMPARE(window.list->Items()->Items(), (QStringList { u"/0"_s, u"/2"_s, u"/4"_s, u"/6"_s, u"/7"_s, u"/8"_s }));
        // The focus stays in its place, on the entry that moved up into it.
        QCOMPARE(window.list->ItemIndex(), 3);

        clickRow(0, Qt::NoModifier);
        // The plain click on row 0 sets the anchor, and Shift extends the selection from there to
        // row 2, which covers /0, /2 and /4.
        clickRow(2, Qt::ShiftModifier);
        QCOMPARE(window.list->SelectedRows(), (QList<int> { 0, 1, 2 }));
        window.click("hbDeletePackages");
        QCOMPARE(window.list->Items()->Items(), (QStringList { u"/6"_s, u"/7"_s, u"/8"_s }));
    }

    void deletePackages_manyScattered_keepsTheFocusInPlace()
    {
        TTestDialogs dialogs;
        TWindow window;
        QStringList entries;
        // Three padded digits make the text order equal the numeric order, so entries.at(n) is
        // also row n of the sorted list.
        for (int i = 0; i < 100; ++i)
            entries << QStringLiteral("/q/%1.opf").arg(i, 3, 10, QLatin1Char('0'));
        window.list->Items()->AddBatch(entries, true);
        window.form.UpdatePackageCommands();
        for (int row = 0; row < 100; row += 2)
            window.list->SetSelected(row, true);
        // Row 51 is odd and so not selected: moving the focus there must not select it, or the
        // count after deletion would be 49.
        window.list->SetItemIndex(51);

        window.click("hbDeletePackages");

        QCOMPARE(window.list->Count(), 50);
        QCOMPARE(window.list->Items()->Item(0), entries.at(1));
        QCOMPARE(window.list->Items()->Item(49), entries.at(99));
        // The even rows 0 to 50 make 26 deletions above the focus, so it moves from 51 to 51 - 26
        // = 25 and stays on the same entry.
        QCOMPARE(window.list->ItemIndex(), 25);
        QCOMPARE(window.list->Items()->Item(window.list->ItemIndex()), entries.at(51));
    }

    // Unlike a filled list with no selection, an empty list makes the handler return before the
    // rule, so the commands forced on stay on.
    void deletePackages_emptyList_touchesNothing()
    {
        TTestDialogs dialogs;
        TWindow window;
        window.setPackageCommands(true);
        window.click("hbDeletePackages");
        QVERIFY(window.packageCommandsEnabled()); // the rule was not applied
        QCOMPARE(window.list->Count(), 0);
    }

private:
    QString m_startFolder;
};

// The Q_OBJECT class is defined in this source file, so its generated moc code has to be included
// after the class.
QTEST_MAIN(TestPackageCommands)
#include "tst_packagecommands.moc"
