/*
 * Tests that a window's bounds are stored in a settings file, read back, scaled for wide screens
 * and pulled back onto the screen. A test builds a fresh window, writes settings lines or saves
 * them, loads them into the window and compares geometry, fonts or file bytes. The settings
 * globals and the pretended screen width are shared by the whole process, so they are set anew
 * before each test and the width is released after it. The expected sizes rest on the window being
 * built at one exact client size.
 */
#include "app/Settings.h"
#include "platform/FileSystem.h"
#include "platform/StringList.h"
#include "support/FormPosition.h"
#include "support/SettingsVars.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A window shaped like the main window: a menu, a fixed client area of 597 x 412, an 8-point font, and
// controls with and without fonts of their own, nested ones and a list with its own inner parts.
std::unique_ptr<QMainWindow> makeWindow()
{
    // Nothing here is shown, so the layout has to be driven by hand further down before the sizes
    // can be trusted as expected values.
    auto window = std::make_unique<QMainWindow>();
    QFont font = window->font();
    font.setPointSize(8);
    window->setFont(font);
    window->menuBar()->addMenu(u"&File"_s);
    auto *client = new QWidget;
    window->setCentralWidget(client);

    // Names the widget so that child() can find it again, and gives it fixed geometry; no layout
    // manages these widgets, so they stay where they are put until something moves them.
    const auto place = [](QWidget *widget, const char *name, QRect rect) {
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(rect);
    };
    auto *link = new QLabel(u"Publish ebooks"_s, client);
    place(link, "link", { 468, 140, 72, 14 });
    // Sized in pixels, not points, so that scaling has to deal with both units.
    QFont linkFont(u"Arial"_s);
    linkFont.setPixelSize(11);
    link->setFont(linkFont);
    auto *plain = new QLabel(u"Elapsed"_s, client);
    place(plain, "plain", { 460, 194, 117, 13 });
    auto *bold = new QLabel(u"Title"_s, client);
    place(bold, "bold", { 20, 10, 100, 16 });
    QFont boldFont = window->font();
    boldFont.setBold(true);
    boldFont.setPointSize(8);
    bold->setFont(boldFont);
    auto *box = new QFrame(client);
    place(box, "box", { 8, 252, 581, 149 });
    QFont boxFont = window->font();
    boxFont.setPointSize(9);
    box->setFont(boxFont);
    auto *inner = new QLabel(u"inner"_s, box);
    place(inner, "inner", { 10, 10, 21, 10 });
    QFont onlyBold; // takes its size from the box
    onlyBold.setBold(true);
    inner->setFont(onlyBold);
    // Starts at x = 31, exactly where "inner" ends (10 + 21). Rounding must not open a gap or an
    // overlap between the two.
    place(new QWidget(box), "neighbour", { 31, 10, 20, 10 });
    auto *list = new QListView(client);
    place(list, "list", { 20, 36, 417, 189 });
    list->setModel(new QStringListModel({ u"one"_s, u"two"_s }, list));

    // Tests that save bounds expect exactly this position, 161 and 79.
    window->move(161, 79);
    // The first activation gives the client area a real size. The window is then resized by what
    // that size lacks of 597 x 412, so the menu bar's height, which differs between styles, need
    // not be known. The second activation passes the new size on to the client area. Measured
    // before the first one, the difference would be wrong.
    window->layout()->activate();
    window->setFixedSize(window->size() + (QSize(597, 412) - client->size()));
    window->layout()->activate();
    return window;
}

// Forces the layout to run before reading the size. Without an event loop a pending layout request
// would not have been handled yet, and the central widget could still report its old size.
QSize clientSize(QMainWindow *window)
{
    window->layout()->invalidate();
    window->layout()->activate();
    return window->centralWidget()->size();
}

// Outer bounds: a window's position includes its frame; its frame geometry gives the outer size.
QRect outerBounds(QWidget *window)
{
    return QRect(window->pos(), window->frameGeometry().size());
}

// Searches at all depths, so widgets inside "box" are found too. An unknown name gives a null
// pointer, which the callers use without checking.
QWidget *child(QWidget *window, const char *name)
{
    return window->findChild<QWidget *>(QLatin1String(name));
}

// Replaces the whole file. The QtTest checks leave by a plain return, so this must stay a void
// function, and a failed check ends this helper but not the test that called it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}


/// What the main window does when it saves: the settings lines, then its bounds.
void saveSettings(QWidget *window, const QString &path)
{
    // The order matters: SaveFormPosition adds to an existing file but does not create one, so the
    // settings lines have to be written first.
    WriteSettingsFile(path);
    SaveFormPosition(window, path, u"Form"_s);
}

} // namespace

// QtTest runs init() and cleanup() around each test function, and around each row where a function
// with the suffix _data supplies rows. No test may therefore count on files or settings left by
// another.
class TestFormPosition : public QObject
{
    Q_OBJECT

private:
    // Replaced in init(); dropping the old object deletes its folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The settings file of the current test. init() does not create it, so a test that needs one
    // writes it first.
    QString m_path;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Set before the settings path is asked for, so that the path is taken with the temporary
        // folder in place.
        ProgramFolder = IncludeTrailingPathDelimiter(m_dir->path());
        PackageFolder.clear();
        CompilerFolder.clear();
        IncludeSubfolders = true;
        m_path = SettingsFilePath();
        // At 800 loading does not scale, so tests that are about something else see plain bounds
        // on a screen of any size.
        SetPrimaryScreenWidthForTesting(800);
    }

    // Zero ends the pretence and brings back the real screen width. This runs after a failed test
    // as well.
    void cleanup() { SetPrimaryScreenWidthForTesting(0); }

    void mulDiv_roundsToNearest_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<int>("result");
        // The scaling rows use the ratio 1024 to 800, that is 1.28: 468 becomes 599.04 and so 599,
        // and 540 becomes 691.2 and so 691.
        QTest::newRow("left edge") << 468 << 1024 << 800 << 599;
        QTest::newRow("right edge") << 540 << 1024 << 800 << 691;
        QTest::newRow("client width") << 597 << 1024 << 800 << 764;
        QTest::newRow("client height") << 412 << 1024 << 800 << 527;
        QTest::newRow("font") << 8 << 1024 << 800 << 10;
        // Halves go away from zero: 0.5 gives 1, -0.5 gives -1, and 7 * 2 / -4 = -3.5 gives -4.
        QTest::newRow("half rounds up") << 1 << 1 << 2 << 1;
        QTest::newRow("negative half rounds down") << -1 << 1 << 2 << -1;
        QTest::newRow("below half") << 1 << 1 << 3 << 0;
        QTest::newRow("negative denominator") << 7 << 2 << -4 << -4;
        QTest::newRow("both negative") << -7 << 2 << -4 << 4;
        // The product needs more than 32 bits although the quotient, 1677721599.2, fits again. A
        // 32-bit intermediate would spoil it.
        QTest::newRow("no 32-bit overflow inside") << INT_MAX << 800 << 1024 << 1677721599;
        // A quotient that does not fit into an int gives -1, as a zero denominator does.
        QTest::newRow("result too large") << INT_MAX << 2 << 1 << -1;
        QTest::newRow("zero denominator") << 5 << 2 << 0 << -1;
    }

    void mulDiv_roundsToNearest()
    {
        QFETCH(int, number);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(int, result);
        QCOMPARE(MulDiv(number, numerator, denominator), result);
    }

    void primaryScreenWidth_isThePrimaryScreensWidth()
    {
        // init() has set 800, so the real width has to be brought back before it can be compared.
        SetPrimaryScreenWidthForTesting(0);
        QCOMPARE(PrimaryScreenWidth(), QGuiApplication::primaryScreen()->geometry().width());
        SetPrimaryScreenWidthForTesting(1024);
        QCOMPARE(PrimaryScreenWidth(), 1024);
    }

    void scaleForm_scalesEdgesFontsAndClientArea_windowStaysPut()
    {
        const auto window = makeWindow();
        QCOMPARE(clientSize(window.get()), QSize(597, 412));
        const QPoint position = window->pos();
        const int menuTop = window->menuBar()->y();

        // Shows why edges and sizes must not be scaled separately: the box runs from 252 to 401,
        // which become 323 and 513, so its height is 190. Scaling the height 149 by itself would
        // give 191.
        ScaleForm(window.get(), 1024, 800);

        // Edges are scaled, widths and heights are what lies between them.
        QCOMPARE(child(window.get(), "link")->geometry(), QRect(599, 179, 92, 18));
        QCOMPARE(child(window.get(), "plain")->geometry(), QRect(589, 248, 150, 17));
        // Nested widgets: scaled within their parent, neighbours still touch.
        QCOMPARE(child(window.get(), "box")->geometry(), QRect(10, 323, 744, 190));
        const QRect inner = child(window.get(), "inner")->geometry();
        const QRect neighbour = child(window.get(), "neighbour")->geometry();
        QCOMPARE(inner, QRect(13, 13, 27, 13));
        // Both edges come from the same 31, which scales to 39.68 and so 40: 13 + 27 on one side,
        // the neighbour's left edge on the other.
        QCOMPARE(inner.x() + inner.width(), neighbour.x());

        QCOMPARE(clientSize(window.get()), QSize(764, 527));
        QCOMPARE(window->minimumSize(), window->maximumSize()); // still fixed, at the new size
        QCOMPARE(window->size(), window->minimumSize());
        QCOMPARE(window->menuBar()->y(), menuTop);

        // 8 points become 10.24 and so 10. A second pass over the same font would give 13, so
        // these checks also catch a child scaled once through its parent and again by itself.
        QCOMPARE(window->font().pointSize(), 10);
        QCOMPARE(child(window.get(), "plain")->font().pointSize(), 10); // follows the window
        QCOMPARE(child(window.get(), "bold")->font().pointSize(), 10); // its own font, scaled once
        QVERIFY(child(window.get(), "bold")->font().bold());
        // 11 pixels become 14.08 and so 14. A font sized in pixels reports -1 as its point size,
        // so scaling has to ask for the unit in use.
        QCOMPARE(child(window.get(), "link")->font().pixelSize(), 14);
        // A font of its own that took its size from a parent with a font of its own: scaled once too.
        QCOMPARE(child(window.get(), "box")->font().pointSize(), 12);
        // The 9 points taken from the box become 11.52 and so 12; scaled again after the box they
        // would be 15.
        QCOMPARE(child(window.get(), "inner")->font().pointSize(), 12);
        QCOMPARE(child(window.get(), "link")->font().family(), u"Arial"_s);

        QCOMPARE(window->pos(), position);
    }

    void scaleForm_leavesAListsInnerPartsToTheList()
    {
        const auto window = makeWindow();
        // Shown first, so that the list has laid out its viewport before the scaling and a wrongly
        // scaled viewport would be noticed.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ScaleForm(window.get(), 1024, 800);

        auto *list = static_cast<QListView *>(child(window.get(), "list"));
        // The right edge 437 becomes 559 and the left edge 20 becomes 26, so the width is 533, not
        // the 534 that 417 alone would give.
        QCOMPARE(list->geometry(), QRect(26, 46, 533, 242));
        // The viewport fills the list inside its frame, as the list itself placed it.
        const int frame = list->frameWidth();
        QCOMPARE(list->viewport()->geometry(), list->rect().adjusted(frame, frame, -frame, -frame));
    }

    void loadFormPosition_appliesEachValueByItself_data()
    {
        // Each row holds the raw file bytes. A bad or missing value must cost no more than its own
        // bound; the others still apply.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QRect>("expected"); // outer bounds; -1 keeps the bound the window had
        QTest::newRow("all four") << QByteArray("FormHeight=500\r\nFormLeft=10\r\nFormTop=20\r\nFormWidth=650")
                                  << QRect(10, 20, 650, 500);
        QTest::newRow("letters keep the height")
            << QByteArray("FormHeight=abc\r\nFormLeft=10\r\nFormTop=20\r\nFormWidth=650") << QRect(10, 20, 650, -1);
        QTest::newRow("empty value keeps the left edge")
            << QByteArray("FormHeight=500\r\nFormLeft=\r\nFormTop=20\r\nFormWidth=650") << QRect(-1, 20, 650, 500);
        // A number must take up the rest of the line: "12abc" is not read as 12, and a blank after
        // 20 spoils it too.
        QTest::newRow("digits then letters, digits then blank")
            << QByteArray("FormHeight=500\r\nFormLeft=12abc\r\nFormTop=20 \r\nFormWidth=650")
            << QRect(-1, -1, 650, 500);
        // Leading blanks are accepted, and so is hex in both spellings: $20 is 32 and 0x28A is
        // 650. A negative position is a real value, so -4 is applied.
        QTest::newRow("leading blank, hex, minus")
            << QByteArray("FormHeight= 500\r\nFormLeft=$20\r\nFormTop=-4\r\nFormWidth=0x28A")
            << QRect(32, -4, 650, 500);
        QTest::newRow("lower-case names, other lines")
            << QByteArray("[Window]\r\nformheight=500\r\nFORMWIDTH=650\r\nPath=\r\nOtherLeft=3")
            << QRect(-1, -1, 650, 500);
        QTest::newRow("blank before = is another name")
            << QByteArray("FormLeft =10\r\nFormTop=20") << QRect(-1, 20, -1, -1);
        QTest::newRow("first duplicate wins") << QByteArray("FormTop=20\r\nFormTop=30") << QRect(-1, 20, -1, -1);
        QTest::newRow("no window keys") << QByteArray("Path=\r\n") << QRect(-1, -1, -1, -1);
    }

    // The window is of fixed size, which would hold an ordinary resize at the old size. The rows
    // that expect 650 x 500 thus also require loading to get past that limit.
    void loadFormPosition_appliesEachValueByItself()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QRect, expected);
        writeBytes(m_path, lines);
        const auto window = makeWindow();
        window->winId(); // the frame is known once the window exists
        const QRect before = outerBounds(window.get());

        LoadFormPosition(window.get(), m_path, u"Form"_s);

        const QRect after = outerBounds(window.get());
        QCOMPARE(after.x(), expected.x() == -1 ? before.x() : expected.x());
        QCOMPARE(after.y(), expected.y() == -1 ? before.y() : expected.y());
        QCOMPARE(after.width(), expected.width() == -1 ? before.width() : expected.width());
        QCOMPARE(after.height(), expected.height() == -1 ? before.height() : expected.height());
    }

    void loadFormPosition_scalesOnlyOnScreensWiderThan800_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<int>("fontSize");
        // A narrower screen does not shrink the window.
        QTest::newRow("640") << 640 << QSize(597, 412) << 8;
        QTest::newRow("800") << 800 << QSize(597, 412) << 8;
        // One pixel past the limit already counts: 597 * 801 / 800 = 597.75 gives 598 and 412.5
        // gives 413, while the font's 8.01 stays 8.
        QTest::newRow("801") << 801 << QSize(598, 413) << 8;
        QTest::newRow("1024") << 1024 << QSize(764, 527) << 10;
    }

    void loadFormPosition_scalesOnlyOnScreensWiderThan800()
    {
        QFETCH(int, screenWidth);
        QFETCH(QSize, client);
        QFETCH(int, fontSize);
        SetPrimaryScreenWidthForTesting(screenWidth);
        // Other lines but no window keys: the bounds stay and the window is still scaled.
        writeBytes(m_path, "IncludeSubfolders=True\r\nPath=\r\nquarVelPath=\r\n");
        const auto window = makeWindow();
        const QPoint position = window->pos();
        LoadFormPosition(window.get(), m_path, u"Form"_s);
        QCOMPARE(clientSize(window.get()), client);
        QCOMPARE(window->font().pointSize(), fontSize);
        QCOMPARE(window->pos(), position);
    }

    void loadFormPosition_withoutLinesOrFileOrPrefix_changesNothing_data()
    {
        QTest::addColumn<QByteArray>("content"); // a null array: no file at all
        QTest::addColumn<QString>("prefix");
        QTest::newRow("empty file") << QByteArray("") << u"Form"_s;
        // The length is given because the text starts with a NUL, where a plain C string would
        // end. The row expects such a file to count as having no lines.
        QTest::newRow("only a NUL") << QByteArray("\0FormHeight=5", 13) << u"Form"_s;
        QTest::newRow("no file") << QByteArray() << u"Form"_s;
        // The keys are the bare names that an empty prefix would produce, so they would match if
        // the empty prefix were not turned away.
        QTest::newRow("empty prefix") << QByteArray("Height=5\r\nLeft=5\r\nTop=5\r\nWidth=5") << QString();
    }

    void loadFormPosition_withoutLinesOrFileOrPrefix_changesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, prefix);
        // On a wide screen, so that scaling would show too: in these cases loading must skip it
        // along with the bounds.
        SetPrimaryScreenWidthForTesting(1024);
        // Tests for null, not for empty: the "empty file" row has an empty but non-null array and
        // still needs its file.
        if (!content.isNull())
            writeBytes(m_path, content);
        const auto window = makeWindow();
        const QRect before = window->geometry();
        LoadFormPosition(window.get(), m_path, prefix);
        QCOMPARE(window->geometry(), before);
        QCOMPARE(clientSize(window.get()), QSize(597, 412));
        QCOMPARE(window->font().pointSize(), 8);
    }

    void saveSettings_writesSevenSortedLines()
    {
        const auto window = makeWindow();
        saveSettings(window.get(), m_path);
        const QRect outer = outerBounds(window.get());
        QCOMPARE(outer.topLeft(), QPoint(161, 79));
        // The folders were cleared in init(), hence the empty paths. The outer size is asked from
        // the window, since the menu bar and frame differ between systems.
        const QByteArray expected = "FormHeight=" + QByteArray::number(outer.height())
            + "\r\nFormLeft=161\r\nFormTop=79\r\n" + "FormWidth=" + QByteArray::number(outer.width())
            + "\r\nIncludeSubfolders=True\r\nPath=\r\nquarVelPath=\r\n";
        QCOMPARE(ReadBytes(m_path), expected);

        window->move(-30, -40);
        saveSettings(window.get(), m_path);
        QVERIFY(ReadBytes(m_path).contains("\r\nFormLeft=-30\r\nFormTop=-40\r\n"));
    }

    void saveFormPosition_replacesOnlyTheFirstOfEachKey_andKeepsOtherLines()
    {
        // "formheight" is a second spelling of the same key and "FormWidth " with its blank is a
        // different key. Both must survive, while the missing left, top and width lines are added.
        writeBytes(m_path, "zeta=1\r\nFormHeight=1\r\nformheight=2\r\n[Section]\r\nFormWidth =3\r\nDialogLeft=5\r\n");
        const auto window = makeWindow();
        SaveFormPosition(window.get(), m_path, u"Form"_s);
        TStringList lines;
        lines.LoadFromFile(m_path);
        const QRect outer = outerBounds(window.get());
        QCOMPARE(lines.Lines(),
            QStringList({ u"[Section]"_s, u"DialogLeft=5"_s, u"formheight=2"_s, u"FormHeight=%1"_s.arg(outer.height()),
                u"FormLeft=161"_s, u"FormTop=79"_s, u"FormWidth =3"_s, u"FormWidth=%1"_s.arg(outer.width()),
                u"zeta=1"_s }));
    }

    void saveFormPosition_withoutFileOrPrefix_writesNothing()
    {
        const auto window = makeWindow();
        SaveFormPosition(window.get(), m_path, u"Form"_s);
        QVERIFY(!QFile::exists(m_path));
        writeBytes(m_path, "Path=\r\n");
        // With the file present, the empty prefix alone must stop the write.
        SaveFormPosition(window.get(), m_path, QString());
        QCOMPARE(ReadBytes(m_path), QByteArray("Path=\r\n"));
    }

    void saveAndLoad_onAWideScreen_keepTheSizeFromRunToRun()
    {
        // Saving and loading must cancel out here. If the scaled size were stored and scaled
        // again, the client area would grow from 764 x 527 to 978 x 675 in the next run.
        SetPrimaryScreenWidthForTesting(1024);
        QByteArray previous;
        for (int run = 1; run <= 3; ++run) {
            // Each run lays the window out afresh, as the program does at start.
            const auto window = makeWindow();
            if (!FileExists(m_path))
                saveSettings(window.get(), m_path); // first start: the file is written as created
            LoadFormPosition(window.get(), m_path, u"Form"_s);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QCOMPARE(clientSize(window.get()), QSize(764, 527));
            QCOMPARE(child(window.get(), "link")->geometry(), QRect(599, 179, 92, 18));

            saveSettings(window.get(), m_path);
            saveSettings(window.get(), m_path); // a second save in the same run changes nothing
            const QByteArray saved = ReadBytes(m_path);
            // The first run has nothing to compare with. From the second on, the file must be the
            // same byte for byte, which would also reveal a drift of one pixel through rounding.
            if (run > 1)
                QCOMPARE(saved, previous);
            previous = saved;
        }
        TStringList lines;
        lines.LoadFromFile(m_path);
        QCOMPARE(lines.Value(u"FormLeft"_s), u"161"_s);
        QCOMPARE(lines.Value(u"FormTop"_s), u"79"_s);
    }

    void bringWithinReach_movesOnlyAWindowWhoseTitleBarIsNotWhollyOnScreen_data()
    {
        QTest::addColumn<QPoint>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("fully visible") << QPoint(10, 20) << true;
        // The title bar decides, not the whole window: a lower part that hangs off the screen can
        // be brought back by dragging.
        QTest::newRow("lower part below the screen") << QPoint(10, 400) << true;
        QTest::newRow("right and below") << QPoint(3000, 2000) << false;
        QTest::newRow("above and left") << QPoint(-5000, -5000) << false;
        QTest::newRow("title bar above the top") << QPoint(10, -3) << false;
    }

    void bringWithinReach_movesOnlyAWindowWhoseTitleBarIsNotWhollyOnScreen()
    {
        QFETCH(QPoint, stored);
        QFETCH(bool, kept);
        // No size is stored, so any change in size would have to come from bringing the window
        // back.
        writeBytes(m_path, "FormLeft=" + QByteArray::number(stored.x()) + "\r\nFormTop=" + QByteArray::number(stored.y()));
        const auto window = makeWindow();
        const QSize size = window->size();
        LoadFormPosition(window.get(), m_path, u"Form"_s);
        // Called after loading and before showing, so the window first appears in its final place.
        BringWithinReach(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect outer = window->frameGeometry();
        QCOMPARE(window->size(), size);
        if (kept) {
            QCOMPARE(outer.topLeft(), stored);
        } else {
            QVERIFY(area.contains(outer));
            // The nearest place: only what crossed an edge moves, and only up to that edge.
            const QPoint nearest(std::clamp(stored.x(), area.left(), area.right() + 1 - outer.width()),
                std::clamp(stored.y(), area.top(), area.bottom() + 1 - outer.height()));
            QCOMPARE(outer.topLeft(), nearest);
        }
    }

    void loadFormPosition_extremeValues_keepTheWindowUsable()
    {
        SetPrimaryScreenWidthForTesting(1024);
        // Values at the ends of the int range, where adding a width or a frame margin would
        // overflow.
        writeBytes(
            m_path, "FormHeight=2147483647\r\nFormLeft=2147483647\r\nFormTop=-2147483648\r\nFormWidth=-2147483648\r\n");
        const auto window = makeWindow();
        const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
        LoadFormPosition(window.get(), m_path, u"Form"_s);
        QVERIFY(window->width() >= 0);
        // The stored positions are far beyond Qt's largest widget size, so these checks require
        // them to be limited before use.
        QVERIFY(window->x() <= QWIDGETSIZE_MAX);
        QVERIFY(window->y() >= -QWIDGETSIZE_MAX);
        saveSettings(window.get(), m_path);
        TStringList lines;
        lines.LoadFromFile(m_path);
        // Four bounds and three settings: saving from such a window replaces the extreme lines and
        // adds no others.
        QCOMPARE(lines.Count(), 7);

        // No larger than all screens together, before the wide-screen scaling.
        const auto fresh = makeWindow();
        writeBytes(m_path, "FormHeight=2147483647\r\nFormWidth=99999\r\n");
        // Back to 800, so that the size can be compared with the desktop without the scaling on
        // top.
        SetPrimaryScreenWidthForTesting(800);
        LoadFormPosition(fresh.get(), m_path, u"Form"_s);
        QCOMPARE(outerBounds(fresh.get()).size(), desktop);
        fresh->show();
        QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
        // A picture that is not null shows that the window can still be drawn at this size.
        QVERIFY(!fresh->grab().isNull());
    }
};

// Supplies main() with a QApplication, which the widgets need. Q_OBJECT stands in a .cpp file
// here, so the moc output has to be included after the class, or the program would not link.
QTEST_MAIN(TestFormPosition)
#include "tst_formposition.moc"
