/*
 * Checks ReachableFramePosition on plain rectangles, so no display is needed. Qt Test runs
 * reachableFramePosition once for each row of its _data slot. A row gives a stored frame, a title
 * bar height, the available areas and the top left corner expected back. Only a position is
 * returned, so the test joins it with the frame's own size before asking TitleBarReachable whether
 * the result can be grabbed.
 */
#include "support/OnScreen.h"

#include <QTest>

using Areas = QList<QRect>;

// Bringing a stored window place back within reach: a frame whose title bar is wholly on the screens' available
// areas keeps its place exactly; any other comes onto the nearest screen at its own size.
class TestOnScreen : public QObject
{
    Q_OBJECT

private slots:
    void reachableFramePosition_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<int>("titleHeight");
        QTest::addColumn<Areas>("areas");
        QTest::addColumn<QPoint>("expected");

        // One 1280 x 1024 screen whose lowest 30 pixels are a panel.
        const Areas one { QRect(0, 0, 1280, 994) };
        // At this size the frame lies wholly inside the area up to x 320 (1280 - 960) and y 234
        // (994 - 760), where the moved rows below end.
        const QSize size(960, 760);
        QTest::newRow("fully visible stays exactly") << QRect(QPoint(161, 79), size) << 20 << one << QPoint(161, 79);
        QTest::newRow("touching the corners stays") << QRect(QPoint(320, 0), size) << 20 << one << QPoint(320, 0);
        QTest::newRow("only the lower part off screen stays")
            << QRect(QPoint(100, 900), size) << 20 << one << QPoint(100, 900);
        QTest::newRow("title bar's last row on screen stays")
            << QRect(QPoint(100, 974), size) << 20 << one << QPoint(100, 974);
        // The title bar covers rows 975 to 994, and 994 is the panel's first row. The whole frame
        // is then brought in, not just its title bar, so y becomes 234 while x stays.
        QTest::newRow("title bar's last row on the panel moves")
            << QRect(QPoint(100, 975), size) << 20 << one << QPoint(100, 234);
        QTest::newRow("one pixel past the right edge moves")
            << QRect(QPoint(321, 79), size) << 20 << one << QPoint(320, 79);
        QTest::newRow("far right and below") << QRect(QPoint(3000, 2000), size) << 20 << one << QPoint(320, 234);
        QTest::newRow("far above and left") << QRect(QPoint(-5000, -5000), size) << 20 << one << QPoint(0, 0);
        QTest::newRow("title bar just above the top")
            << QRect(QPoint(200, -1), size) << 20 << one << QPoint(200, 0);
        QTest::newRow("larger than the screen goes to its corner")
            << QRect(QPoint(-50, -50), QSize(1400, 1100)) << 20 << one << QPoint(0, 0);
        // Squares or products of such coordinates do not fit into 32 bits, so choosing the nearest
        // screen must not overflow.
        QTest::newRow("as far off as a stored place goes")
            << QRect(QPoint(16777215, -16777215), size) << 20 << one << QPoint(320, 0);
        QTest::newRow("no title height counts one row")
            << QRect(QPoint(100, 993), size) << 0 << one << QPoint(100, 993);

        // Two screens side by side, the second one lower and smaller.
        const Areas two { QRect(0, 0, 1280, 1024), QRect(1280, 200, 1024, 768) };
        QTest::newRow("on the second screen stays")
            << QRect(QPoint(1300, 210), QSize(600, 400)) << 20 << two << QPoint(1300, 210);
        // The title bar spans x 1000 to 1599, with 280 columns on the first screen and 320 on the
        // second. Neither holds it alone, so the areas have to be judged together.
        QTest::newRow("title bar across both screens stays")
            << QRect(QPoint(1000, 300), QSize(600, 400)) << 20 << two << QPoint(1000, 300);
        // Rows 100 to 119 lie above the second screen's top at 200. The frame covers 280 x 400
        // pixels of the first screen but only 320 x 300 of the second, although its centre is on
        // the second.
        QTest::newRow("title bar partly above the second screen moves onto the first")
            << QRect(QPoint(1000, 100), QSize(600, 400)) << 20 << two << QPoint(680, 100);
        QTest::newRow("beyond the second screen comes to it")
            << QRect(QPoint(4000, 500), QSize(600, 400)) << 20 << two << QPoint(1704, 500);
        QTest::newRow("off the left comes to the first")
            << QRect(QPoint(-2000, 500), QSize(600, 400)) << 20 << two << QPoint(0, 500);
        // Here the shares are 80 x 400 and 520 x 300, so the second screen wins, and both
        // coordinates rise to its corner.
        QTest::newRow("mostly on the second screen goes to it")
            << QRect(QPoint(1200, 100), QSize(600, 400)) << 20 << two << QPoint(1280, 200);

        QTest::newRow("no screens: unchanged") << QRect(QPoint(3000, 2000), size) << 20 << Areas {}
                                               << QPoint(3000, 2000);
    }

    void reachableFramePosition()
    {
        QFETCH(QRect, frame);
        QFETCH(int, titleHeight);
        QFETCH(Areas, areas);
        QFETCH(QPoint, expected);
        const QPoint place = ReachableFramePosition(frame, titleHeight, areas);
        // The limits in the check below are the size of the smallest area in the table, so a frame
        // within them fits whichever screen is chosen. The 1400 pixel wide frame is left out
        // because its title bar is wider than the screen.
        QCOMPARE(place, expected);
        // A frame that fits on a screen ends with its whole title bar within reach.
        if (!areas.isEmpty() && frame.width() <= 1024 && frame.height() <= 768)
            QVERIFY(TitleBarReachable(QRect(place, frame.size()), titleHeight, areas));
    }
};

QTEST_GUILESS_MAIN(TestOnScreen)
#include "tst_onscreen.moc"
