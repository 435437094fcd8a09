/*
 * Drives the real main form against temporary folders of .err files and checks the list, the files
 * on disk and the reported messages after each command. Each test fills a QTemporaryDir first and
 * then builds TForm1 on it, since the form reads the folder when it is constructed. Tests that use
 * real mouse clicks on the list show the form and wait for its exposure. The viewer is modal, so a
 * timer set up before the command has to inspect and close it. Tests that expect or rule out
 * messages create TTestDialogs before the form and read its lists afterwards.
 */
#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "logs/ViewLog01.h"
#include "platform/ListBox.h"
#include "support/Controls.h"
#include "support/ReadOnlyFolder.h"
#include "support/SettingsVars.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

// The main window's list of failed printings: the listing at start-up, Delete error log(s), View error log.
class TestErrorLogList : public QObject
{
    Q_OBJECT


    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        // The destructor closes and flushes the file on return, so the form can read it straight
        // away. A failing QVERIFY here leaves only this helper; the test is marked failed, but its
        // caller carries on.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }


    /// A program folder holding an error log for each name, each log naming its file.
    static void makeLogs(const QTemporaryDir &dir, const QStringList &fileNames)
    {
        // For "a.err" the content is "log of a.err" plus CR LF, so a viewer's text shows which
        // file it was read from.
        for (const QString &name : fileNames)
            writeFile(dir.filePath(name), (u"log of "_s + name + u"\r\n"_s).toLocal8Bit());
    }

    // Returns the state shared by the two links and the two menu actions. They must be switched
    // together: if one differs, qFatal ends the whole test program instead of returning a
    // misleading answer.
    static bool logCommandsEnabled(TForm1 &form)
    {
        const bool link = FindControl<THotLabel>(form, "hbViewErrorLog")->isEnabled();
        if (FindControl<THotLabel>(form, "hbDeleteErrorLogs")->isEnabled() != link
            || FindControl<QAction>(form, "View1")->isEnabled() != link
            || FindControl<QAction>(form, "Delete1")->isEnabled() != link)
            qFatal("the four log commands disagree");
        return link;
    }

    static void click(TListBox *list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // visualRect gives viewport coordinates, which is why the click goes to the viewport and
        // not to the list itself. The rectangle depends on the list being laid out, so show the
        // form before calling this.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    // A copy of the viewer's contents taken while it is open. If no viewer appears, `opened` stays
    // false and both strings stay empty.
    struct TShown
    {
        bool opened = false;
        QString name;
        QString text;
    };

    /// Runs `command` and, if a viewer opens, notes what it shows (after `whileOpen` has run on it) and
    /// closes it with its Close link.
    static TShown viewWith(
        const std::function<void()> &command, const std::function<void(TViewLog &)> &whileOpen = [](TViewLog &) {})
    {
        TShown shown;
        QTimer watcher;
        // With interval 0 the timer fires whenever an event loop runs, including the nested one of
        // the modal viewer that keeps command() from returning.
        watcher.setInterval(0);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto *viewer = qobject_cast<TViewLog *>(QApplication::activeModalWidget());
            if (!viewer)
                return;
            // Stopped before anything else is done to the viewer, because simulated input can
            // process events and a further timeout would enter this handler again.
            watcher.stop();
            shown.opened = true;
            whileOpen(*viewer);
            shown.name = FindControl<QLabel>(*viewer, "lblLogName")->text();
            shown.text = FindControl<QPlainTextEdit>(*viewer, "Log")->toPlainText();
            QTest::mouseClick(FindControl<THotLabel>(*viewer, "hbClose"), Qt::LeftButton);
        });
        watcher.start();
        command();
        return shown;
    }

private slots:
    void init()
    {
        // These settings live outside the test object, so a value left by one test would otherwise
        // carry over into the next.
        PackageFolder.clear();
        CompilerFolder.clear();
        IncludeSubfolders = true;
    }

    void startUp_listsEveryErrorLogSortedByName()
    {
        QTemporaryDir dir;
        // The names probe the listing's rules: "b" sorts before "Book" but after "A", so case is
        // ignored; an upper-case .ERR counts; only the last suffix is cut, leaving "my.errata";
        // notes.txt and the directory made next are left out.
        makeLogs(dir, { u"b.err"_s, u"A.err"_s, u"c.err"_s, u"Book.ERR"_s, u"my.errata.err"_s, u"notes.txt"_s });
        QVERIFY(QDir(dir.path()).mkdir(u"folder.err"_s));
        TForm1 form(nullptr, dir.path());
        auto *lbLogs = FindControl<TListBox>(form, "lbLogs");
        QCOMPARE(lbLogs->Items()->Items(), (QStringList { u"A"_s, u"b"_s, u"Book"_s, u"c"_s, u"my.errata"_s }));
        QVERIFY(logCommandsEnabled(form));
        QCOMPARE(lbLogs->SelCount(), 0);
    }

    void delete_withNothingSelected_changesNothing()
    {
        QTemporaryDir dir;
        makeLogs(dir, { u"a.err"_s, u"b.err"_s });
        TTestDialogs dialogs;
        TForm1 form(nullptr, dir.path());
        auto *lbLogs = FindControl<TListBox>(form, "lbLogs");
        FindControl<QAction>(form, "Delete1")->trigger();
        QCOMPARE(lbLogs->Count(), 2);
        QVERIFY(QFile::exists(dir.filePath(u"a.err"_s)) && QFile::exists(dir.filePath(u"b.err"_s)));
        QVERIFY(logCommandsEnabled(form));
        QVERIFY(dialogs.errorReports.isEmpty() && dialogs.informations.isEmpty());
    }

    void delete_removesTheSelectedLogsAndTheirEntries()
    {
        QTemporaryDir dir;
        makeLogs(dir, { u"A.err"_s, u"b.err"_s, u"Book.ERR"_s, u"c.err"_s, u"my.errata.err"_s });
        TForm1 form(nullptr, dir.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *lbLogs = FindControl<TListBox>(form, "lbLogs");
        // The sorted rows are A 0, b 1, Book 2, c 3 and my.errata 4. The plain click starts a new
        // selection, and the Ctrl clicks add to it.
        click(lbLogs, 1); // b
        click(lbLogs, 2, Qt::ControlModifier); // Book
        click(lbLogs, 4, Qt::ControlModifier); // my.errata
        QTest::mouseClick(FindControl<THotLabel>(form, "hbDeleteErrorLogs"), Qt::LeftButton);
        QCOMPARE(lbLogs->Items()->Items(), (QStringList { u"A"_s, u"c"_s }));
        QStringList left = QDir(dir.path()).entryList({ u"*.err"_s, u"*.ERR"_s }, QDir::Files);
        left.sort();
        QCOMPARE(left, (QStringList { u"A.err"_s, u"c.err"_s }));
        QVERIFY(logCommandsEnabled(form));

        // Every entry selected: the list empties and the commands go off.
        click(lbLogs, 0);
        // Shift extends the selection from row 0 to row 1, which covers the two entries left, A
        // and c.
        click(lbLogs, 1, Qt::ShiftModifier);
        FindControl<QAction>(form, "Delete1")->trigger();
        QCOMPARE(lbLogs->Count(), 0);
        QVERIFY(QDir(dir.path()).entryList({ u"*.err"_s }, QDir::Files).isEmpty());
        QVERIFY(!logCommandsEnabled(form));
    }

    void delete_ofALogThatIsGone_removesTheEntrySilently()
    {
        QTemporaryDir dir;
        makeLogs(dir, { u"gone.err"_s, u"kept.err"_s });
        TTestDialogs dialogs;
        TForm1 form(nullptr, dir.path());
        auto *lbLogs = FindControl<TListBox>(form, "lbLogs");
        // Removed by another program since the listing; and an entry whose "file" is a folder.
        QVERIFY(QFile::remove(dir.filePath(u"gone.err"_s)));
        QVERIFY(QDir(dir.path()).mkdir(u"folder.err"_s));
        // Added by hand because the listing skips directories. Deleting must drop the entry yet
        // leave the directory on disk.
        lbLogs->Items()->Add(u"folder"_s);
        // Rows are looked up by name, so the test does not depend on where the added entry lands.
        lbLogs->SetSelected(lbLogs->Items()->Find(u"gone"_s), true);
        lbLogs->SetSelected(lbLogs->Items()->Find(u"folder"_s), true);
        FindControl<QAction>(form, "Delete1")->trigger();
        QCOMPARE(lbLogs->Items()->Items(), QStringList { u"kept"_s });
        QVERIFY(QDir(dir.path()).exists(u"folder.err"_s));
        QVERIFY(QFile::exists(dir.filePath(u"kept.err"_s)));
        QVERIFY(dialogs.errorReports.isEmpty() && dialogs.informations.isEmpty());
    }

    void delete_inAReadOnlyFolder_keepsTheEntriesAndReportsThemOnce()
    {
        QTemporaryDir dir;
        makeLogs(dir, { u"a.err"_s, u"Book.ERR"_s, u"c.err"_s, u"gone.err"_s });
        TTestDialogs dialogs;
        TForm1 form(nullptr, dir.path());
        auto *lbLogs = FindControl<TListBox>(form, "lbLogs");
        QVERIFY(QFile::remove(dir.filePath(u"gone.err"_s)));
        for (const QString &entry : { u"Book"_s, u"c"_s, u"gone"_s })
            lbLogs->SetSelected(lbLogs->Items()->Find(entry), true);
        {
            // Removing a file needs write access to its folder, not to the file. The inner block
            // limits how long the folder is read-only, so the later Delete can succeed.
            TReadOnlyFolder readOnly(dir.path());
            VERIFY_READ_ONLY_FOLDER(readOnly);
            // Runs while the command is still reporting, so it sees the list as it is at that
            // moment. "gone" must already be missing from it.
            dialogs.onNotice = [&](const QString &) {
                // Reported after the list has been brought up to date.
                QCOMPARE(lbLogs->Items()->Items(), (QStringList { u"a"_s, u"Book"_s, u"c"_s }));
            };
            QTest::mouseClick(FindControl<THotLabel>(form, "hbDeleteErrorLogs"), Qt::LeftButton);
        }
        // The files still on disk keep their entries (still selected, to try again); the one already gone goes.
        QCOMPARE(lbLogs->Items()->Items(), (QStringList { u"a"_s, u"Book"_s, u"c"_s }));
        QCOMPARE(lbLogs->SelCount(), 2);
        QVERIFY(QFile::exists(dir.filePath(u"Book.ERR"_s)) && QFile::exists(dir.filePath(u"c.err"_s)));
        // One report covers both failures, joined by CR LF in list order; "gone" is not mentioned.
        // The file name follows ProgramFolder directly, so that value has to end with a separator.
        QCOMPARE(dialogs.errorReports,
            QStringList { u"Cannot delete file "_s + ProgramFolder + u"Book.ERR\r\nCannot delete file "_s
                + ProgramFolder + u"c.err"_s });
        QVERIFY(dialogs.informations.isEmpty());
        QVERIFY(logCommandsEnabled(form));

        // Once the folder may be written again, the same command deletes them.
        FindControl<QAction>(form, "Delete1")->trigger();
        QCOMPARE(lbLogs->Items()->Items(), QStringList { u"a"_s });
        // Still the single report from the first attempt; the successful retry adds none.
        QCOMPARE(dialogs.errorReports.size(), 1);
    }

    void view_showsTheFocusedEntryEvenWhenOthersAreSelected()
    {
        QTemporaryDir dir;
        makeLogs(dir, { u"a.err"_s, u"b.err"_s, u"c.err"_s, u"d.err"_s });
        TForm1 form(nullptr, dir.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *lbLogs = FindControl<TListBox>(form, "lbLogs");

        // Untouched, the first entry has the focus.
        TShown shown = viewWith([&] { FindControl<QAction>(form, "View1")->trigger(); });
        QVERIFY(shown.opened);
        QCOMPARE(shown.name, u"a"_s);

        // a, b and c selected; d clicked on and off again, so it has the focus but no selection.
        click(lbLogs, 0);
        click(lbLogs, 1, Qt::ControlModifier);
        click(lbLogs, 2, Qt::ControlModifier);
        click(lbLogs, 3, Qt::ControlModifier);
        // The second Ctrl click takes the selection off row 3 but leaves the focus there, which
        // separates the focused entry from the selected ones.
        click(lbLogs, 3, Qt::ControlModifier);
        QCOMPARE(lbLogs->SelCount(), 3);
        QVERIFY(!lbLogs->Selected(3));
        shown = viewWith([&] { QTest::mouseClick(FindControl<THotLabel>(form, "hbViewErrorLog"), Qt::LeftButton); });
        QCOMPARE(shown.name, u"d"_s);
        // The file ends in CR LF, and the text box gives it back as a single line feed.
        QCOMPARE(shown.text, u"log of d.err\n"_s);
        QCOMPARE(lbLogs->SelCount(), 3);
    }

    void view_showsTheFileAsLinesAndNeverWritesIt()
    {
        QTemporaryDir dir;
        // The explicit length of 52 is needed because the data contains a zero byte; without it
        // QByteArray would stop after "end" and the garbage would never reach the file.
        const QByteArray bytes("Start\nfile x: ERROR: bad\rsecond\r\n\r\nhint\n\nend\0garbage", 52);
        writeFile(dir.filePath(u"Book.ERR"_s), bytes);
        TForm1 form(nullptr, dir.path());
        const TShown shown = viewWith([&] { form.hbViewErrorLogClick(); },
            [](TViewLog &viewer) { QTest::keyClicks(FindControl<QPlainTextEdit>(viewer, "Log"), u"typed"_s); });
        QCOMPARE(shown.name, u"Book"_s);
        // The typed text lands at the start, where the cursor is when the viewer opens. A lone CR,
        // a lone LF and a CR LF pair each give one line break, so "bad\rsecond" becomes two lines.
        // The text stops at the zero byte, and "end" still gets a closing line break.
        QCOMPARE(shown.text, u"typedStart\nfile x: ERROR: bad\nsecond\n\nhint\n\nend\n"_s);
        // The typing changed only the text box; the file must match byte for byte, including its
        // mixed line ends and the part after the zero byte.
        QCOMPARE(ReadBytes(dir.filePath(u"Book.ERR"_s)), bytes);
    }

    void view_ofALogThatCannotBeRead_reportsItAndKeepsTheEntry()
    {
        QTemporaryDir dir;
        makeLogs(dir, { u"gone.err"_s });
        TTestDialogs dialogs;
        TForm1 form(nullptr, dir.path());
        QVERIFY(QFile::remove(dir.filePath(u"gone.err"_s)));
        const TShown shown = viewWith([&] { FindControl<QAction>(form, "View1")->trigger(); });
        QVERIFY(!shown.opened);
        QCOMPARE(dialogs.errorReports, QStringList { u"Cannot open file "_s + ProgramFolder + u"gone.err"_s });
        // Unlike Delete, which drops the entry of a missing file, View leaves it in the list.
        QCOMPARE(FindControl<TListBox>(form, "lbLogs")->Items()->Items(), QStringList { u"gone"_s });
        QVERIFY(logCommandsEnabled(form));
    }
};

// Supplies main() with a QApplication and runs the private slots as tests, calling init() before
// each. The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestErrorLogList)
#include "tst_errorloglist.moc"
