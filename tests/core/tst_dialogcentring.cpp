/*
 * Checks two placement functions with plain rectangles and sizes, so no window is opened and no
 * GUI application is needed. Each data function supplies rows of input geometry with the expected
 * top-left corner, and the test function of the same name makes one call per row. The rows pin
 * down the rounding, the exact edge at which a dialog starts to be moved, and which edge wins when
 * it fits neither way.
 */
#include "support/DialogPlacement.h"

#include <QTest>

// Where dialogs go: centred over their parent and kept on the screen by the 20-pixel edge rules, or
// centred on the screen.
class TestDialogCentring : public QObject
{
    Q_OBJECT
private slots:
    void centredOverParent_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("parent");
        QTest::addColumn<QSize>("dialog");
        QTest::addColumn<QPoint>("expected");
        const QRect screen(0, 0, 1024, 768);
        // x = 212 + (600 - 300) / 2 = 362 and y = 134 + (500 - 200) / 2 = 284.
        QTest::newRow("centred") << screen << QRect(212, 134, 600, 500) << QSize(300, 200) << QPoint(362, 284);
        QTest::newRow("odd difference drops the half")
            << screen << QRect(100, 100, 301, 201) << QSize(100, 100) << QPoint(200, 150);
        // (100 - 103) / 2 is -1 in C++ integer division, giving 9; rounding down would give 8.
        QTest::newRow("dialog larger than parent truncates toward zero")
            << screen << QRect(10, 10, 100, 100) << QSize(103, 103) << QPoint(9, 9);
        // Centring gives x = 950, and 950 + 200 passes 1024, so the dialog moves back to 804.
        QTest::newRow("past the right edge")
            << screen << QRect(900, 100, 300, 300) << QSize(200, 100) << QPoint(1024 - 200 - 20, 200);
        QTest::newRow("past the left edge")
            << screen << QRect(-200, 100, 100, 300) << QSize(200, 100) << QPoint(20, 200);
        QTest::newRow("past the bottom edge")
            << screen << QRect(100, 700, 300, 300) << QSize(100, 200) << QPoint(200, 768 - 200 - 20);
        QTest::newRow("past the top edge")
            << screen << QRect(100, -300, 300, 300) << QSize(100, 200) << QPoint(200, 20);
        // Centring gives exactly (0, 0). The 20-pixel margin applies only once an edge has been
        // crossed, not when it is touched.
        QTest::newRow("touching the edges is not moved")
            << screen << QRect(-100, -50, 300, 300) << QSize(100, 200) << QPoint(0, 0);
        QTest::newRow("ending exactly at the far edges is not moved")
            << screen << QRect(824, 568, 200, 200) << QSize(200, 200) << QPoint(824, 568);
        // The right and bottom rules have the last word: x = 1024 - 1100 - 20 = -96, although that
        // leaves the left edge off the screen.
        QTest::newRow("wider and taller than the screen")
            << screen << QRect(0, 0, 1024, 768) << QSize(1100, 800) << QPoint(-96, -52);
        // The far edge is 1024 + 800 = 1824, not the screen's width; 1700 + 200 passes it.
        QTest::newRow("screen not at the origin") << QRect(1024, 0, 800, 600) << QRect(1700, 100, 200, 200)
                                                  << QSize(200, 100) << QPoint(1024 + 800 - 200 - 20, 150);
    }
    void centredOverParent()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, parent);
        QFETCH(QSize, dialog);
        QFETCH(QPoint, expected);
        QCOMPARE(CentredOverParent(parent, dialog, screen), expected);
    }

    void centredOnScreen_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("options dialog on 1024 x 768") << QRect(0, 0, 1024, 768) << QSize(327, 169) << QPoint(348, 299);
        QTest::newRow("halves dropped") << QRect(0, 0, 800, 600) << QSize(327, 169) << QPoint(236, 215);
        // (300 - 327) / 2 would be -13; negative offsets become 0, with no margin added.
        QTest::newRow("larger than the screen stays at 0") << QRect(0, 0, 300, 150) << QSize(327, 169) << QPoint(0, 0);
        // The screen's own origin is added: 1024 + (800 - 300) / 2 = 1274.
        QTest::newRow("screen not at the origin") << QRect(1024, 0, 800, 600) << QSize(300, 200) << QPoint(1274, 200);
    }
    void centredOnScreen()
    {
        QFETCH(QRect, screen);
        QFETCH(QSize, window);
        QFETCH(QPoint, expected);
        QCOMPARE(CentredOnScreen(window, screen), expected);
    }
};

QTEST_GUILESS_MAIN(TestDialogCentring)
#include "tst_dialogcentring.moc"
