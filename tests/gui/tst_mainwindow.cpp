/*
 * Runs a real TForm1 on a fresh temporary folder in each test and checks what it shows, which
 * commands it enables and what it writes to its settings file. The folder given to the constructor
 * becomes ProgramFolder, so settings and error logs sit there and go when the QTemporaryDir does.
 * PackageFolder, CompilerFolder and IncludeSubfolders are globals shared by form and tests, so
 * init() resets them first. Controls are reached by object name. A modal dialog is answered by a
 * callback that must be handed to WhenModalOpens before the command that opens the dialog is
 * triggered.
 */
#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "controls/TitleBox.h"
#include "platform/ListBox.h"
#include "support/Controls.h"
#include "support/ModalDialog.h"
#include "support/SettingsVars.h"
#include "support/TestDialogs.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The main window: start-up order, start-up command states, the layout, the command-state rules and exit.
class TestMainWindow : public QObject
{
    Q_OBJECT


    static QStringList fileLines(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened gives an empty list, so a later size() or contains() check
        // fails instead of the test stopping here.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromLocal8Bit(file.readAll());
        // One final line break is dropped first, since split() would otherwise add an empty entry
        // after it: "a\r\nb\r\n" gives two lines, not three.
        if (text.endsWith(u"\r\n"_qs))
            text.chop(2);
        return text.split(u"\r\n"_qs);
    }

private slots:
    // Qt Test calls this before each test function and each data row. Without it the folders set
    // by one form would still be there for the next, and the checks on start-up defaults would
    // depend on the order of the tests.
    void init()
    {
        PackageFolder.clear();
        CompilerFolder.clear();
        IncludeSubfolders = true;
    }

    void startOnEmptyFolder_createsSettingsAndStartUpStates()
    {
        QTemporaryDir dir;
        TForm1 form(nullptr, dir.path());
        // The folder goes in without a trailing separator and is kept with one, which is why other
        // tests can append a file name straight to ProgramFolder.
        QCOMPARE(ProgramFolder, dir.path() + QDir::separator());
        // init() left both folders empty, so finding ProgramFolder in them shows the fallback for
        // a setting that is not there yet.
        QCOMPARE(PackageFolder, ProgramFolder);
        QCOMPARE(CompilerFolder, ProgramFolder);
        QVERIFY(IncludeSubfolders);

        // The form has not been closed yet, so the file read here was written by start-up.
        const QStringList lines = fileLines(dir.filePath(u"Zembrix.ini"_qs));
        QCOMPARE(lines.size(), 7);
        // mid(4) compares the last three of the seven lines. Both path entries are expected blank
        // although the folder variables already hold ProgramFolder.
        QCOMPARE(lines.mid(4), (QStringList { u"IncludeSubfolders=True"_qs, u"Path="_qs, u"quarVelPath="_qs }));

        QCOMPARE(form.windowTitle(), u"Zembrix"_qs);
        QVERIFY(form.OpenDialog1.AllowMultiSelect);
        QCOMPARE(form.OpenDialog1.InitialDir, ProgramFolder);
        QVERIFY(!form.Timer1->isActive());
        QCOMPARE(form.Timer1->interval(), 1000);

        // With both lists empty only the commands that need no entry are enabled. The table of
        // menu items below applies the same rule to the actions, so a link and its menu item
        // cannot drift apart.
        const QList<QPair<const char *, bool>> links { { "hbAddPackages", true }, { "hbAddFolder", true },
            { "hbDeletePackages", false }, { "hbPublish", false }, { "hbCancelPrintRun", false },
            { "hbViewErrorLog", false }, { "hbDeleteErrorLogs", false } };
        // The name doubles as the failure message, because the line number alone would not tell
        // which control was in the wrong state.
        for (const auto &[name, enabled] : links)
            QVERIFY2(FindControl<THotLabel>(form, name)->isEnabled() == enabled, name);
        const QList<QPair<const char *, bool>> items { { "Options1", true }, { "Exit1", true }, { "AddPackages1", true },
            { "AddFolder1", true }, { "DeletePackages1", false }, { "Publish1", false }, { "CancelPrintRun1", false },
            { "View1", false }, { "Delete1", false }, { "About1", true } };
        for (const auto &[name, enabled] : items)
            QVERIFY2(FindControl<QAction>(form, name)->isEnabled() == enabled, name);
    }

    void layout_placesCaptionsAndTabOrder()
    {
        QTemporaryDir dir;
        TForm1 form(nullptr, dir.path());
        // The central widget is measured, not the window, so the frame and whatever surrounds the
        // central widget do not enter into the numbers.
        QCOMPARE(form.centralWidget()->size(), QSize(597, 412));
        QCOMPARE(FindControl<TTitleBox>(form, "TitleBox1")->geometry(), QRect(8, 8, 581, 233));
        QCOMPARE(FindControl<TTitleBox>(form, "TitleBox1")->Caption(), u"Package Files"_qs);
        QCOMPARE(FindControl<TTitleBox>(form, "TitleBox1")->TitleColor(), QColor(0, 0, 255));
        QCOMPARE(FindControl<TTitleBox>(form, "TitleBox2")->Caption(), u"Failed Printings"_qs);
        QCOMPARE(FindControl<TTitleBox>(form, "TitleBox2")->TitleColor(), QColor(255, 0, 0));
        // The list covers x 20 to 436 (20 + 417 - 1), which leaves the link checked below at x 468
        // clear of it.
        QCOMPARE(FindControl<TListBox>(form, "lbPackages")->geometry(), QRect(20, 36, 417, 189));
        QCOMPARE(FindControl<TListBox>(form, "lbLogs")->geometry(), QRect(20, 284, 417, 105));
        QCOMPARE(FindControl<TListBox>(form, "lbPackages")->accessibleName(), u"Package Files"_qs);
        QCOMPARE(FindControl<TListBox>(form, "lbLogs")->accessibleName(), u"Failed Printings"_qs);
        QCOMPARE(FindControl<QLabel>(form, "lblTime")->text(), u"Elapsed:  00:00:00"_qs);
        QCOMPARE(FindControl<QProgressBar>(form, "ProgressBar1")->maximum(), 100);
        QCOMPARE(FindControl<THotLabel>(form, "hbPublish")->text(), u"Publish ebooks"_qs);
        QCOMPARE(FindControl<THotLabel>(form, "hbPublish")->pos(), QPoint(468, 140));
        QCOMPARE(FindControl<QLabel>(form, "Label2")->text(),
            u"These package(s)  contained errors and could not be published."_qs);

        // Stacking: title boxes at the back, the lists above everything drawn.
        const QObjectList children = form.centralWidget()->children();
        // Qt keeps child widgets in stacking order, the topmost last, and moves them within
        // children() when they are raised or lowered. The index can therefore be compared as a
        // height.
        const auto z = [&](const char *name) { return children.indexOf(form.findChild<QObject *>(QLatin1String(name))); };
        QVERIFY(z("TitleBox1") < z("Shape1"));
        QVERIFY(z("Shape1") < z("hbPublish"));
        QVERIFY(z("hbPublish") < z("lbPackages"));

        // Tab order: the package list, the log list, the progress bar.
        form.show();
        // Keyboard focus belongs to the active window, so being exposed is not enough before Tab
        // is sent.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        FindControl<TListBox>(form, "lbPackages")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), u"lbLogs"_qs);
    }

    void labels_areReadOutWithWhatTheyShow()
    {
        QTemporaryDir dir;
        TForm1 form(nullptr, dir.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *lblTime = FindControl<QLabel>(form, "lblTime");
        // Rather than wait for real ticks, the test puts the start five seconds back and calls the
        // timer's handler itself.
        form.RunStartTime = QDateTime::currentDateTimeUtc().addSecs(-5);
        form.Timer1Timer();
        QCOMPARE(lblTime->text(), u"Elapsed:  00:00:05"_qs);
        QAccessibleInterface *elapsed = QAccessible::queryAccessibleInterface(lblTime);
        QVERIFY(elapsed);
        QCOMPARE(elapsed->text(QAccessible::Name), u"Elapsed:  00:00:05"_qs);

        // No label, link or not, has a name that hides its text.
        const QList<QLabel *> labels = form.findChildren<QLabel *>();
        // The lower bound keeps the loop from passing merely because few or no labels were found.
        QVERIFY(labels.size() >= 9);
        for (QLabel *label : labels) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(label);
            QVERIFY(face);
            QVERIFY2(face->text(QAccessible::Name) == label->text(), qPrintable(label->objectName()));
        }
        // The named progress bar still tells its value apart from its name.
        auto *progressBar = FindControl<QProgressBar>(form, "ProgressBar1");
        progressBar->setValue(40);
        QAccessibleInterface *progress = QAccessible::queryAccessibleInterface(progressBar);
        QVERIFY(progress && progress->valueInterface());
        QCOMPARE(progress->text(QAccessible::Name), u"Progress"_qs);
        QCOMPARE(progress->valueInterface()->currentValue().toInt(), 40);
    }

    void startWithErrorLogs_enablesLogCommands()
    {
        QTemporaryDir dir;
        // The log has to exist before the form is built, since the list is checked with no further
        // call. An empty file is enough to be listed.
        QFile log(dir.filePath(u"Book.err"_qs));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();
        TForm1 form(nullptr, dir.path());
        auto *lbLogs = FindControl<TListBox>(form, "lbLogs");
        QCOMPARE(lbLogs->Count(), 1);
        for (const char *name : { "hbViewErrorLog", "hbDeleteErrorLogs" })
            QVERIFY(FindControl<THotLabel>(form, name)->isEnabled());
        for (const char *name : { "View1", "Delete1" })
            QVERIFY(FindControl<QAction>(form, name)->isEnabled());
    }

    void commandRules_followTheLists()
    {
        QTemporaryDir dir;
        TForm1 form(nullptr, dir.path());
        auto *lbPackages = FindControl<TListBox>(form, "lbPackages");
        auto *lbLogs = FindControl<TListBox>(form, "lbLogs");
        // The test changes Items() directly and then calls the matching update itself. Each list
        // governs its own commands: one package enables publishing and deleting, while viewing a
        // log stays off until the log list has an entry.
        lbPackages->Items()->Add(u"/b/a.opf"_qs);
        form.UpdatePackageCommands();
        QVERIFY(FindControl<THotLabel>(form, "hbPublish")->isEnabled());
        QVERIFY(FindControl<QAction>(form, "DeletePackages1")->isEnabled());
        QVERIFY(!FindControl<THotLabel>(form, "hbViewErrorLog")->isEnabled());
        lbLogs->Items()->Add(u"a"_qs);
        form.UpdateLogCommands();
        QVERIFY(FindControl<QAction>(form, "View1")->isEnabled());
        // The log entry is still there, so the package commands must go off because of the package
        // list alone.
        lbPackages->Items()->Delete(0);
        form.UpdatePackageCommands();
        QVERIFY(!FindControl<THotLabel>(form, "hbDeletePackages")->isEnabled());
        QVERIFY(!FindControl<QAction>(form, "Publish1")->isEnabled());
    }

    void exitAndCloseBox_writeSettingsOnce_data()
    {
        QTest::addColumn<bool>("viaMenu");
        QTest::newRow("File > Exit") << true;
        QTest::newRow("close box") << false;
    }
    void exitAndCloseBox_writeSettingsOnce()
    {
        QFETCH(bool, viaMenu);
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"Zembrix.ini"_qs);
        // Created on the heap so that the test can run the destructor before its last check.
        auto *form = new TForm1(nullptr, dir.path());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Start-up wrote this flag as True, so finding False in the file later proves that leaving
        // the program wrote it again.
        IncludeSubfolders = false;
        if (viaMenu) {
            FindControl<QAction>(*form, "Exit1")->trigger();
            QVERIFY(form->isVisible()); // posted: the window goes once the event loop next runs
            QTRY_VERIFY(!form->isVisible());
        } else {
            form->close();
        }
        QVERIFY(fileLines(ini).contains(u"IncludeSubfolders=False"_qs));
        // A second close writes nothing more.
        QFile::remove(ini);
        // The file was just removed, so any further write would bring it back. Checking after the
        // delete covers both this close and the destructor.
        form->close();
        delete form;
        QVERIFY(!QFile::exists(ini));
    }

    void nextStart_restoresBoundsWithoutGrowing()
    {
        QTemporaryDir dir;
        QRect first;
        {
            // The inner scope destroys the first form before the next is built, as separate runs
            // of the program would.
            TForm1 form(nullptr, dir.path());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Moved off the place where it opened, so a later form can match only by using the
            // stored position.
            form.move(form.pos() + QPoint(7, 5));
            first = form.frameGeometry();
            form.close();
        }
        // Every run saves its bounds again on closing. If the frame were counted into the saved
        // size, the error would add up from run to run, while the comparison stays with the first
        // window.
        for (int run = 0; run < 2; ++run) {
            TForm1 form(nullptr, dir.path());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.frameGeometry().size(), first.size());
            QCOMPARE(form.frameGeometry().topLeft(), first.topLeft());
            form.close();
        }
    }

    void options_toggleThenCancel_writesTheChoice()
    {
        QTemporaryDir dir;
        TForm1 form(nullptr, dir.path());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Must be set up before the trigger, because the command does not return until the dialog
        // is closed.
        WhenModalOpens([](QDialog *dialog) {
            dialog->findChild<QCheckBox *>(u"cbIncludeSubfolders"_qs)->click();
            dialog->findChild<QPushButton *>(u"hbCancel"_qs)->click();
        });
        FindControl<QAction>(form, "Options1")->trigger();
        QVERIFY(!IncludeSubfolders);
        // The form is still open, so the choice was written when the command ended and not on
        // exit. Cancel closes the dialog without taking the click back.
        QVERIFY(fileLines(dir.filePath(u"Zembrix.ini"_qs)).contains(u"IncludeSubfolders=False"_qs));
    }

    void handlerFileError_isReportedAndTheWindowGoesOn()
    {
        QTemporaryDir dir;
        TForm1 form(nullptr, dir.path());
        TTestDialogs dialogs;
        const QString ini = ProgramFolder + u"Zembrix.ini"_qs;
        // Start-up already created the file, and it has to go before a folder can take its name.
        QVERIFY(QFile::remove(ini));
        // A folder of that name stops the file from being created whatever rights the account has,
        // so the test needs no change of permissions.
        QVERIFY(QDir(dir.path()).mkdir(u"Zembrix.ini"_qs));
        WhenModalOpens([](QDialog *dialog) { dialog->findChild<QPushButton *>(u"hbOK"_qs)->click(); });
        FindControl<QAction>(form, "Options1")->trigger();
        QCOMPARE(dialogs.errorReports, QStringList { u"Cannot create file "_qs + ini });
        QVERIFY(form.isEnabled());
    }

    void unwritableSettings_reportsAndKeepsRunning()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"Zembrix.ini"_qs));
        // Set up before the form, because the error is reported from within the constructor.
        TTestDialogs dialogs;
        TForm1 form(nullptr, dir.path());
        QCOMPARE(dialogs.errorReports, QStringList { u"Cannot create file "_qs + ProgramFolder + u"Zembrix.ini"_qs });
        // Start-up goes on with the defaults.
        QCOMPARE(PackageFolder, ProgramFolder);
        QCOMPARE(CompilerFolder, ProgramFolder);
        QVERIFY(form.findChild<THotLabel *>(u"hbAddFolder"_qs)->isEnabled());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
