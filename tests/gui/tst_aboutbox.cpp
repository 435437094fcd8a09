/*
 * Opens the About box over a real main window and checks what it shows, where it stands and how it
 * answers clicks and keys. ShowAboutBox returns only once the box is closed, so each test that
 * opens it first hands a lambda to WhenModalOpens; the lambda acts on the open box and copies what
 * it finds into locals, which are compared after the call returns. Web addresses go to a spy
 * object instead of a browser, and its record is emptied before each test.
 */
#include "dialogs/AboutBox01.h"
#include "dialogs/AboutTexts.h"
#include "platform/Fonts.h"
#include "support/ModalDialog.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Ends the whole run when the control is missing, as callers use the result without a null test.
template <typename T> T *child(QDialog *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// With no focus at all this gives an empty name, so a comparison fails readably instead of
// following a null pointer.
QString focusName(QDialog *dialog)
{
    return dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
}

} // namespace

/// Stands in for the desktop's web browser: records the addresses it is asked to open.
class TBrowserSpy : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by its name, which initTestCase passes as the text "open"; a rename here must be made
    // there too.
    void open(const QUrl &url) { opened << url; }
};

// The About box: its texts, its place over the main window, a text that never keeps the focus, and the
// Webpage and Close buttons.
class TestAboutBox : public QObject
{
    Q_OBJECT

    TBrowserSpy m_browser;

    // Passes the program's real texts. The scroll bar test calls ShowAboutBox itself, as it needs
    // another description.
    void showOver(QWidget &mainWindow)
    {
        ShowAboutBox(&mainWindow, AboutTitle, AboutDescription, AboutCredits, AboutProductPage);
    }

private slots:
    void initTestCase()
    {
        // Registered for https alone: an address of any other scheme would not reach the spy.
        QDesktopServices::setUrlHandler(u"https"_s, &m_browser, "open");
        // The fonts the program puts in place of the box's own where the system lacks them (Wine has no
        // MS Sans Serif that Qt takes, and would fall back on a serif of another size).
        InstallFontSubstitutes();
    }
    // The handler points at a member of this object, so it is taken off before the object goes.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(u"https"_s); }
    // Runs before every test function and every data row, but not between two showings within one
    // test.
    void init() { m_browser.opened.clear(); }

    void aboutTexts_areAsPublished()
    {
        QCOMPARE(AboutTitle, u"Zembrix 2.1"_s);
        QCOMPARE(AboutDescription, u"A bulk compiler of Reader ebooks."_s);
        // Splitting at the full CR LF leaves a lone CR or LF inside a line, where the loop below
        // finds it.
        const QStringList credits = AboutCredits.split(u"\r\n"_s);
        QCOMPARE(credits.size(), 3);
        for (const QString &line : credits)
            QVERIFY(!line.isEmpty() && !line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
        QVERIFY(credits.at(1).contains(u"quarVEL"_s));
        // Strict mode makes a malformed address invalid, where the default mode would quietly
        // correct it.
        const QUrl page(AboutProductPage, QUrl::StrictMode);
        QVERIFY(page.isValid());
        QCOMPARE(page.query(), u"software=Zembrix"_s);
    }

    void box_showsTexts_withEmptyCaption_andFocusOnWebpage()
    {
        QWidget mainWindow;
        mainWindow.setGeometry(100, 80, 500, 400);
        mainWindow.show();
        // Waits for an active window, not just a visible one, because the test reads the focus
        // later.
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

        QString caption, platformTitle, title, text, focused;
        Qt::WindowFlags flags;
        bool readOnly = false;
        QSize clientSize;
        QImage picture;
        WhenModalOpens([&](QDialog *dialog) {
            // A QVERIFY that fails in here leaves only the lambda, not the test; the locals then
            // keep their starting values and the comparisons after the call fail.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            caption = dialog->windowTitle();
            platformTitle = dialog->windowHandle()->title();
            flags = dialog->windowFlags();
            clientSize = dialog->size();
            title = child<QLabel>(dialog, "lblTitle")->text();
            text = child<QTextEdit>(dialog, "reAbout")->toPlainText();
            readOnly = child<QTextEdit>(dialog, "reAbout")->isReadOnly();
            picture = child<QLabel>(dialog, "Image1")->pixmap().toImage();
            focused = focusName(dialog);
        });
        showOver(mainWindow);

        QVERIFY(caption.isEmpty());
        // The platform would fill an empty title with the application's name; the title bar stays blank.
        QVERIFY(!platformTitle.isEmpty() && platformTitle.trimmed().isEmpty());
        QVERIFY(!(flags & Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & Qt::WindowSystemMenuHint));
        QCOMPARE(clientSize, QSize(309, 210));
        QCOMPARE(title, AboutTitle);
        // The text box gives its line breaks back as a bare LF, so the CR LF pairs of the credits
        // are converted before comparing. A blank line parts description, credits and note.
        QCOMPARE(text,
            AboutDescription + u"\n\n"_s + QString(AboutCredits).replace(u"\r\n"_s, u"\n"_s) + u"\n\n"_s
                + AboutFreewareNote);
        QVERIFY(readOnly);
        QCOMPARE(focused, u"btnWebpage"_s);
        QCOMPARE(AboutWebAddress, AboutProductPage);
        QCOMPARE(picture.size(), QSize(32, 32));
        QSet<QRgb> colours;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                colours.insert(picture.pixel(x, y));
        // A blank picture has a single colour and fails the lower bound; smoothing or scaling that
        // blends colours could push the count over 16.
        QVERIFY(colours.size() > 2 && colours.size() <= 16);
    }

    void box_isCentredOverMainWindow_keptOffTheEdges_data()
    {
        QTest::addColumn<QPoint>("mainPlace");
        QTest::addColumn<QString>("rule");
        QTest::newRow("centred") << QPoint(150, 100) << u"centre"_s;
        QTest::newRow("main window far right") << QPoint(-1, 100) << u"right"_s;
        // The main window's centre is then at about x = -200, so a centred box 309 wide would
        // start near -354 and has to be moved in.
        QTest::newRow("main window far left") << QPoint(-450, 100) << u"left"_s;
        QTest::newRow("main window low") << QPoint(150, -1) << u"bottom"_s;
    }
    void box_isCentredOverMainWindow_keptOffTheEdges()
    {
        QFETCH(QPoint, mainPlace);
        QFETCH(QString, rule);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // -1 stands for "so far toward the far edge that the centred box would cross it".
        if (mainPlace.x() == -1)
            mainPlace.setX(screen.right() - 200);
        // On a screen 600 high this gives 449. The main window's centre is then near 649, and a
        // centred box 210 high would reach to about 754, well below the screen.
        if (mainPlace.y() == -1)
            mainPlace.setY(screen.bottom() - 150);
        QWidget mainWindow;
        mainWindow.resize(500, 400);
        mainWindow.move(mainPlace);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

        QRect box;
        WhenModalOpens([&](QDialog *dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            box = dialog->frameGeometry();
        });
        showOver(mainWindow);

        const QRect main = mainWindow.frameGeometry();
        if (rule == u"centre"_s) {
            // One pixel is allowed, as halving an odd size rounds.
            QVERIFY(qAbs(box.center().x() - main.center().x()) <= 1);
            QVERIFY(qAbs(box.center().y() - main.center().y()) <= 1);
        } else if (rule == u"right"_s) {
            // Built from position and width because QRect::right() is one less than their sum. On
            // a screen 800 wide at 0 the box must end at 780.
            QCOMPARE(box.x() + box.width(), screen.x() + screen.width() - 20);
        } else if (rule == u"left"_s) {
            QCOMPARE(box.x(), screen.x() + 20);
        } else {
            QCOMPARE(box.y() + box.height(), screen.y() + screen.height() - 20);
        }
    }

    void scrollBars_onlyWhenNeeded_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("the box's own texts fit") << AboutDescription << false;
        QTest::newRow("a long text scrolls down, never sideways")
            << QString(u"A description that goes on and on. "_s).repeated(60) << true;
    }
    void scrollBars_onlyWhenNeeded()
    {
        QFETCH(QString, description);
        QFETCH(bool, vertical);
        QWidget mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        // Both locals start at the wrong answer, so a lambda that never ran, or stopped early,
        // fails the test.
        bool verticalShown = !vertical;
        bool horizontalShown = true;
        WhenModalOpens([&](QDialog *dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            auto *reAbout = child<QTextEdit>(dialog, "reAbout");
            verticalShown = reAbout->verticalScrollBar()->isVisible();
            horizontalShown = reAbout->horizontalScrollBar()->isVisible();
        });
        ShowAboutBox(&mainWindow, AboutTitle, description, AboutCredits, AboutProductPage);
        QCOMPARE(verticalShown, vertical);
        QVERIFY(!horizontalShown);
    }

    void clickOrKeyInText_leavesFocusOnHiddenEdit()
    {
        QWidget mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        QString afterClick, afterKey, afterReturn, textAfter;
        bool openAfterReturn = false;
        WhenModalOpens([&](QDialog *dialog) {
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            auto *reAbout = child<QTextEdit>(dialog, "reAbout");
            // Sent to the viewport, the child widget that receives a text edit's mouse input.
            QTest::mouseClick(reAbout->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
            afterClick = focusName(dialog);

            // The step before has moved the focus away. Without putting it back, the next check
            // would find ebDummy focused whatever the key did.
            reAbout->setFocus();
            QTest::keyClick(reAbout, Qt::Key_X);
            afterKey = focusName(dialog);

            reAbout->setFocus();
            QTest::keyClick(reAbout, Qt::Key_Return);
            afterReturn = focusName(dialog);
            // Enter goes on to the hidden edit box; it opens nothing and closes nothing.
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            openAfterReturn = dialog->isVisible();
            textAfter = reAbout->toPlainText();
        });
        showOver(mainWindow);
        QCOMPARE(afterClick, u"ebDummy"_s);
        QCOMPARE(afterKey, u"ebDummy"_s);
        QCOMPARE(afterReturn, u"ebDummy"_s);
        QVERIFY(openAfterReturn);
        QVERIFY(m_browser.opened.isEmpty());
        // A key let through into the description would break this match.
        QVERIFY(textAfter.startsWith(AboutDescription));
    }

    void webpage_opensAddress_staysOpen_closeCloses()
    {
        QWidget mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        // Shown twice, so that anything left over from the first showing would come to light in
        // the second.
        for (int showing = 1; showing <= 2; ++showing) {
            m_browser.opened.clear();
            bool openAfterWebpage = false, openAfterEscape = false;
            // Neither Accepted (1) nor Rejected (0), so a finished signal that never came is told
            // apart from both.
            int finishedWith = -1;
            WhenModalOpens([&](QDialog *dialog) {
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                connect(dialog, &QDialog::finished, dialog, [&](int r) { finishedWith = r; });
                auto *webpage = child<QPushButton>(dialog, "btnWebpage");
                QTest::mouseClick(webpage, Qt::LeftButton);
                // Focus starts on Webpage: Enter or Space opens the page at once.
                QTest::keyClick(webpage, Qt::Key_Return);
                QTest::keyClick(webpage, Qt::Key_Space);
                openAfterWebpage = dialog->isVisible();
                // A QDialog closes on Escape by default; this box must stay open.
                QTest::keyClick(webpage, Qt::Key_Escape);
                openAfterEscape = dialog->isVisible();
                QTest::mouseClick(child<QPushButton>(dialog, "btnClose"), Qt::LeftButton);
            });
            showOver(mainWindow);
            // One opening each for the click, Enter and Space, all with the same address.
            QCOMPARE(m_browser.opened, QList<QUrl>(3, QUrl(AboutProductPage)));
            QVERIFY(openAfterWebpage);
            QVERIFY(openAfterEscape);
            QCOMPARE(finishedWith, int(QDialog::Accepted));
        }
    }
};

// The classes marked Q_OBJECT are defined in this source file, so the moc output has to be
// included after them.
QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
