/*
 * Opens the Options dialog through ShowOptions() and works its controls from inside. ShowOptions()
 * returns only after the dialog has closed, so a test first gives WhenModalOpens a callback that
 * reads and clicks, copies what it sees into locals, and leaves most comparisons for after the
 * return. initTestCase() builds one folder tree for the whole run, while init() restores the
 * shared settings before each test function and data row. TTestDialogs supplies the answers of the
 * folder picker and records the questions and messages.
 */
#include "controls/HotLabel.h"
#include "dialogs/OptionsDialog01.h"
#include "platform/Cursors.h"
#include "support/ModalDialog.h"
#include "support/SettingsVars.h"
#include "support/TestDialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Gives the form in which CompilerFolder is compared: native separators and one at the end. On
// Windows C:/t/start becomes C:\t\start\, elsewhere /t/start becomes /t/start/.
QString folderOf(const QTemporaryDir &dir, const QString &name)
{
    return QDir::toNativeSeparators(dir.filePath(name)) + QDir::separator();
}

template <typename T> T *child(QDialog *dialog, const char *name)
{
    // Null means a wrong name or a control of another type. qFatal then ends the run with the
    // name, where a callback would otherwise use a null pointer.
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

} // namespace

// The Options dialog over a main window: what it shows, the compiler folder through the folder picker, the
// subfolder flag, and its keys. Every change reaches the settings variables at once; OK and Cancel only close.
class TestOptionsDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The compiler folder each test starts with, and the one expected to remain when a pick is
    // refused or cancelled. It is set once, in initTestCase().
    QString m_start;

private slots:
    void initTestCase()
    {
        RegisterHandCursor();
        QVERIFY(m_dir.isValid());
        const QDir root(m_dir.path());
        // mkpath() makes every missing level, so the last entry creates decoy and, inside it, a
        // directory that bears the compiler's file name.
        for (const char *name : { "start", "with", "othercase", "without", "decoy/quarvel.exe" })
            QVERIFY(root.mkpath(QLatin1String(name)));
        // The files stay empty: the folder "with" is accepted all the same, so a file of the right
        // name is all a pick needs.
        for (const char *name :
            { "start/quarvel.exe", "with/quarvel.exe", "othercase/QuarVel.EXE", "without/quarvel.txt" }) {
            QFile file(root.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        m_start = folderOf(m_dir, u"start"_s);
    }

    void init()
    {
        CompilerFolder = m_start;
        IncludeSubfolders = true;
        SimultaneousCompilers = 1;
    }

    void opening_showsSettings_placedOnScreen_focusOnCheckBox()
    {
        QWidget mainWindow;
        // Placed near a corner, so that on an ordinary screen a dialog centred over this window
        // would lie elsewhere than one centred on the screen.
        mainWindow.setGeometry(40, 50, 400, 300);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        IncludeSubfolders = false;

        QString title, link, focused;
        // Starts as the opposite of what is expected, like fixedSize below, so the checks fail if
        // the callback never gets to run.
        bool checked = true;
        Qt::WindowFlags flags;
        QRect frame;
        bool fixedSize = false;
        WhenModalOpens([&](QDialog *dialog) {
            // The frame is known only once the window is on screen, so this wait comes before
            // frameGeometry(). A failing QVERIFY in here leaves only the lambda; the test function
            // itself goes on.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            title = dialog->windowTitle();
            flags = dialog->windowFlags();
            frame = dialog->frameGeometry();
            fixedSize = dialog->minimumSize() == dialog->maximumSize() && dialog->size() == dialog->minimumSize();
            link = child<THotLabel>(dialog, "hbPath")->text();
            checked = child<QCheckBox>(dialog, "cbIncludeSubfolders")->isChecked();
            // The dialog is asked, not QApplication, so the answer does not depend on the dialog
            // being the active window.
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
        });
        ShowOptions();

        QCOMPARE(title, u"Options"_s);
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        QCOMPARE(link, m_start);
        QVERIFY(!checked);
        // Showing the flag must not change it: filling in the check box may not write anything
        // back.
        QVERIFY(!IncludeSubfolders);
        QCOMPARE(focused, u"cbIncludeSubfolders"_s);
        // Outer size 327 x 193, centred on the primary screen with the halves dropped.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(frame.size(), TOptionsDialog::OuterSize);
        QVERIFY(fixedSize); // the window manager offers no resizing
        // On a 1920 x 1080 screen at the origin this gives (1593 / 2, 887 / 2), which integer
        // division makes (796, 443).
        QCOMPARE(frame.topLeft(), screen.topLeft() + QPoint((screen.width() - 327) / 2, (screen.height() - 193) / 2));
    }

    void link_showsWholePathOnOneLine_orBrowseWhenThereIsNone_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("caption");
        const QString longFolder
            = m_start + QString(u"a folder name far longer than the dialog is wide "_s).repeated(3) + QDir::separator();
        QTest::newRow("long path") << longFolder << longFolder;
        QTest::newRow("no folder") << QString() << u"Browse"_s;
        QTest::newRow("markup in a folder name is text") << u"/<b>x</b>/"_s << u"/<b>x</b>/"_s;
    }
    void link_showsWholePathOnOneLine_orBrowseWhenThereIsNone()
    {
        QFETCH(QString, folder);
        QFETCH(QString, caption);
        CompilerFolder = folder;
        QString text;
        QRect place;
        int dialogWidth = 0;
        int lineHeight = 0;
        bool plain = false;
        WhenModalOpens([&](QDialog *dialog) {
            auto *hbPath = child<THotLabel>(dialog, "hbPath");
            text = hbPath->text();
            place = hbPath->geometry();
            plain = hbPath->textFormat() == Qt::PlainText;
            dialogWidth = dialog->width();
            lineHeight = hbPath->fontMetrics().height();
        });
        ShowOptions();
        QCOMPARE(text, caption);
        // text() returns the string as it was set, even when a label draws it as markup, so only
        // the format shows that <b> would appear literally.
        QVERIFY(plain);
        QCOMPARE(place.topLeft(), QPoint(12, 28));
#ifdef Q_OS_WIN
        // Windows' font engine rounds a text's height and a line's height each on its own: a pixel apart at most.
        QVERIFY2(qAbs(place.height() - lineHeight) <= 1,
            qPrintable(u"%1 for a line of %2"_s.arg(place.height()).arg(lineHeight)));
#else
        QCOMPARE(place.height(), lineHeight);
#endif
        // Only the long row gets here, its folder name alone having 3 x 49 = 147 characters.
        // Running past the dialog's edge shows that the path was neither wrapped nor squeezed to
        // fit.
        if (folder.size() > 100)
            QVERIFY(place.right() > dialogWidth);
    }

    void pickingAFolder_data()
    {
        // The optional keeps two cases apart: no value is a cancelled picker, while a value
        // holding a null string is a picker confirmed without a path. Both leave the folder as it
        // was and show no message.
        QTest::addColumn<std::optional<QString>>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("messaged");
        const auto path
            = [this](const char *name) { return std::optional<QString>(m_dir.filePath(QLatin1String(name))); };
        QTest::newRow("folder with the compiler") << path("with") << true << false;
        // The file is called QuarVel.EXE, so on a file system that tells letter case apart an
        // exact look-up of quarvel.exe would miss it.
        QTest::newRow("compiler name in other letter case") << path("othercase") << true << false;
        QTest::newRow("folder without the compiler") << path("without") << false << true;
        // A check for mere existence would accept this folder, because the name is there but
        // belongs to a directory.
        QTest::newRow("a folder named like the compiler") << path("decoy") << false << true;
        QTest::newRow("folder that does not exist") << path("gone") << false << true;
        QTest::newRow("picker cancelled") << std::optional<QString>() << false << false;
        QTest::newRow("confirmed without a path") << std::optional<QString>(QString()) << false << false;
    }
    void pickingAFolder()
    {
        QFETCH(std::optional<QString>, reply);
        QFETCH(bool, accepted);
        QFETCH(bool, messaged);
        TTestDialogs dialogs;
        dialogs.browseReplies << reply;
        bool openDuringMessage = false;
        // Runs while the message is being shown and notes whether the Options dialog is still the
        // active modal window, that is, whether the message comes before the dialog closes.
        dialogs.onNotice = [&](const QString &) {
            openDuringMessage = qobject_cast<TOptionsDialog *>(QApplication::activeModalWidget()) != nullptr;
        };
        // The rows that are accepted all carry a path, so the optional is read only when it holds
        // a value.
        const QString expected = accepted ? QDir::toNativeSeparators(*reply) + QDir::separator() : m_start;

        QString linkWhileOpen;
        bool stillOpen = false;
        WhenModalOpens([&](QDialog *dialog) {
            auto *hbPath = child<THotLabel>(dialog, "hbPath");
            // The point is given because the default is the centre, and the link is as wide as its
            // path, so its centre could lie beyond the dialog's edge.
            QTest::mouseClick(hbPath, Qt::LeftButton, {}, QPoint(3, 3));
            linkWhileOpen = hbPath->text();
            stillOpen = dialog->isVisible();
            // Cancel does not undo a folder already accepted.
            QTest::mouseClick(child<QPushButton>(dialog, "hbCancel"), Qt::LeftButton);
        });
        ShowOptions();

        // Asked exactly once: after a refused folder the picker does not come up again by itself.
        // It opens at the current compiler folder.
        QCOMPARE(dialogs.browseAsked.size(), 1);
        QCOMPARE(dialogs.browseAsked.at(0).first, u"Please select the quarVEL Folder."_s);
        QCOMPARE(dialogs.browseAsked.at(0).second, m_start);
        QVERIFY(stillOpen);
        QCOMPARE(CompilerFolder, expected);
        QCOMPARE(linkWhileOpen, expected);
        if (messaged) {
            QCOMPARE(dialogs.informations,
                QStringList {
                    u"quarVEL could not be found in the folder you selected.\r\nPlease try another folder."_s });
            QVERIFY(openDuringMessage);
        } else {
            QVERIFY(dialogs.informations.isEmpty());
        }
    }

    void toggle_takesEffectAtOnce_keptAfterCancel_andShownOnReopening()
    {
        bool whileOpen = true;
        WhenModalOpens([&](QDialog *dialog) {
            auto *box = child<QCheckBox>(dialog, "cbIncludeSubfolders");
            QVERIFY(box->isChecked());
            // Aimed at the box at the left edge. The default centre can miss the part that reacts
            // when the control is wider than its text.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            whileOpen = IncludeSubfolders;
            QTest::mouseClick(child<QPushButton>(dialog, "hbCancel"), Qt::LeftButton);
        });
        ShowOptions();
        QVERIFY(!whileOpen);
        QVERIFY(!IncludeSubfolders);

        bool shownChecked = true;
        WhenModalOpens([&](QDialog *dialog) {
            shownChecked = child<QCheckBox>(dialog, "cbIncludeSubfolders")->isChecked();
            // Closed with OK this time, which must leave the flag as it stands, just as Cancel
            // did.
            QTest::mouseClick(child<QPushButton>(dialog, "hbOK"), Qt::LeftButton);
        });
        ShowOptions();
        QVERIFY(!shownChecked);
        QVERIFY(!IncludeSubfolders);
    }

    void compilersAtOnce_rangeFollowsTheProcessors_takesEffectAtOnce()
    {
        SimultaneousCompilers = 99;
        int shown = 0;
        int most = 0;
        int whileOpen = 0;
        WhenModalOpens([&](QDialog *dialog) {
            auto *box = child<QSpinBox>(dialog, "ebSimultaneousCompilers");
            shown = box->value();
            most = box->maximum();
            QCOMPARE(box->minimum(), 1);
            box->setValue(1);
            // Read before OK is clicked, so the 1 has to come from the change itself and not from
            // closing.
            whileOpen = SimultaneousCompilers;
            QTest::mouseClick(child<QPushButton>(dialog, "hbOK"), Qt::LeftButton);
        });
        ShowOptions();
        // With 8 processors the range is 1 to 8, and the stored 99 shows as 8. max() keeps the
        // upper end from falling below the minimum of 1.
        QCOMPARE(most, std::max(1, QThread::idealThreadCount()));
        // A stored number beyond the processors shows as the most this machine can have.
        QCOMPARE(shown, most);
        QCOMPARE(whileOpen, 1);
        QCOMPARE(SimultaneousCompilers, 1);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result"); // -1: the dialog stays open
        const int open = -1;
        // A plain QDialog closes on Escape and passes Return to its default button. Here neither
        // may happen: a key closes the dialog only when the focused button itself reacts to it.
        QTest::newRow("Return on the check box") << u"cbIncludeSubfolders"_s << int(Qt::Key_Return) << open;
        QTest::newRow("keypad Enter on the check box") << u"cbIncludeSubfolders"_s << int(Qt::Key_Enter) << open;
        QTest::newRow("Escape on the check box") << u"cbIncludeSubfolders"_s << int(Qt::Key_Escape) << open;
        QTest::newRow("Escape on OK") << u"hbOK"_s << int(Qt::Key_Escape) << open;
        QTest::newRow("Escape on Cancel") << u"hbCancel"_s << int(Qt::Key_Escape) << open;
        QTest::newRow("Return on OK") << u"hbOK"_s << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Return on Cancel") << u"hbCancel"_s << int(Qt::Key_Return) << int(QDialog::Rejected);
        QTest::newRow("Space on OK") << u"hbOK"_s << int(Qt::Key_Space) << int(QDialog::Accepted);
        QTest::newRow("Space on Cancel") << u"hbCancel"_s << int(Qt::Key_Space) << int(QDialog::Rejected);
    }
    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, result);
        int finishedWith = -1;
        bool checkedAfter = false;
        WhenModalOpens([&](QDialog *dialog) {
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            connect(dialog, &QDialog::finished, dialog, [&](int r) { finishedWith = r; });
            QWidget *target = dialog->findChild<QWidget *>(focus);
            target->setFocus();
            // Focus may arrive only after some events have run, so it is awaited before the key is
            // sent.
            QTRY_COMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(target, Qt::Key(key));
            checkedAfter = child<QCheckBox>(dialog, "cbIncludeSubfolders")->isChecked();
            // A dialog that is still open is ended with -2, which differs from Accepted (1),
            // Rejected (0) and the initial -1. The code seen afterwards thus tells whether the key
            // or this line closed it.
            if (dialog->isVisible())
                dialog->done(-2);
        });
        ShowOptions();
        // A row expecting -1 must end with -2, while "Return on OK" must end with 1. A remaining
        // -1 would mean that finished was never seen.
        QCOMPARE(finishedWith, result == -1 ? -2 : result);
        // No key in the table may toggle the box, not even Return while it has the focus. The
        // local starts as false, so it also fails if the callback stopped early.
        QVERIFY(checkedAfter);
        QVERIFY(IncludeSubfolders);
    }
};

QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
