#include "controls/HotLabel.h"
#include "controls/TitleBox.h"
#include "platform/Cursors.h"

#include <QSignalSpy>
#include <QTest>

// The link label's colour states and the title box's pixels.
class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { RegisterHandCursor(); }

    void newHotLabel_looksLikeALink()
    {
        QWidget parent;
        THotLabel label(&parent);
        QCOMPARE(label.text(), QStringLiteral("Hot Label"));
        QCOMPARE(label.FontColor(), QColor(0, 0, 255));
        QCOMPARE(label.font().family(), QStringLiteral("Arial"));
        QCOMPARE(label.font().pointSize(), 8);
        QVERIFY(label.font().underline());
        QVERIFY(!label.font().bold());
        QCOMPARE(label.alignment(), Qt::AlignCenter);
        QVERIFY(!label.autoFillBackground());
        QCOMPARE(label.focusPolicy(), Qt::NoFocus);
        QCOMPARE(label.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(label.cursor().hotSpot(), QPoint(0, 0));
    }

    void press_turnsRed_moveAndClick_turnBlue()
    {
        QWidget parent;
        THotLabel label(&parent);
        label.setText(QStringLiteral("Publish ebooks"));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy clicked(&label, &THotLabel::clicked);

        // A right press released without moving leaves it red until the mouse moves again.
        QTest::mousePress(&label, Qt::RightButton);
        QCOMPARE(label.FontColor(), QColor(255, 0, 0));
        QTest::mouseRelease(&label, Qt::RightButton);
        QCOMPARE(label.FontColor(), QColor(255, 0, 0));
        QCOMPARE(clicked.count(), 0);
        // Moved through the window, as the window system reports it: a move without a button given to the label
        // itself only sets the cursor's position, which a platform without a cursor (Windows' headless tests) ignores.
        QTest::mouseMove(parent.windowHandle(), label.mapTo(&parent, QPoint(3, 3)));
        QTRY_COMPARE(label.FontColor(), QColor(0, 0, 255));

        // A left click returns it to blue before the command runs.
        QColor colourWhenCommandRan;
        connect(&label, &THotLabel::clicked, [&] { colourWhenCommandRan = label.FontColor(); });
        QTest::mousePress(&label, Qt::LeftButton);
        QCOMPARE(label.FontColor(), QColor(255, 0, 0));
        QTest::mouseRelease(&label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(colourWhenCommandRan, QColor(0, 0, 255));
    }

    void colorLink_takesEffectAtNextMouseEvent()
    {
        QWidget parent;
        THotLabel label(&parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        label.SetColorLink(QColor(0, 128, 0));
        QCOMPARE(label.FontColor(), QColor(0, 0, 255));
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(label.FontColor(), QColor(0, 128, 0));
    }

    void underlineLink_keepsOtherStyles()
    {
        THotLabel label;
        QFont f = label.font();
        f.setBold(true);
        label.setFont(f);
        label.SetUnderlineLink(false);
        QVERIFY(label.font().bold());
        QVERIFY(!label.font().underline());
        label.SetUnderlineLink(true);
        QVERIFY(label.font().bold());
        QVERIFY(label.font().underline());
    }

    void disabledLabel_runsNoCommand_andDrawsEmbossed()
    {
        QWidget parent;
        parent.resize(200, 40);
        THotLabel label(&parent);
        label.setText(QStringLiteral("Delete package(s)"));
        label.setEnabled(false);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QSignalSpy clicked(&label, &THotLabel::clicked);
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(label.cursor().shape(), Qt::ArrowCursor);

        // Embossed: the caption is drawn in greys (shadow over highlight), never in the link's blue.
        const QImage image = label.grab().toImage();
        const QColor background = image.pixelColor(0, 0);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == background)
                    continue;
                ++ink;
                QVERIFY2(qAbs(c.red() - c.blue()) <= 12 && qAbs(c.green() - c.blue()) <= 12, "caption pixel is not grey");
            }
        }
        QVERIFY(ink > 10);
    }

    void newTitleBox_defaultPixels()
    {
        QWidget parent;
        TTitleBox box(&parent);
        QCOMPARE(box.size(), QSize(120, 120));
        QCOMPARE(box.Caption(), QStringLiteral("TitleBox"));
        QVERIFY(box.font().bold());
        QVERIFY(box.testAttribute(Qt::WA_TransparentForMouseEvents));

        const QImage image = box.grab().toImage();
        const int h = box.CaptionHeight();
        const QColor black(0, 0, 0), blue(0, 0, 255), white(255, 255, 255);
        const QColor face = box.palette().color(QPalette::Active, QPalette::Button);
        // Frame along the inside edge.
        for (int i = 0; i < 120; ++i) {
            QCOMPARE(image.pixelColor(i, 0), black);
            QCOMPARE(image.pixelColor(i, 119), black);
            QCOMPARE(image.pixelColor(0, i), black);
            QCOMPARE(image.pixelColor(119, i), black);
        }
        // The strip fills rows 1 to h + 5 at the edges of the caption's row band; the line lies on row h + 6.
        for (int y = 1; y <= h + 5; ++y) {
            QCOMPARE(image.pixelColor(1, y), blue);
            QCOMPARE(image.pixelColor(118, y), blue);
        }
        for (int x = 1; x <= 118; ++x)
            QCOMPARE(image.pixelColor(x, h + 6), black);
        QCOMPARE(image.pixelColor(60, h + 7), face);
        QCOMPARE(image.pixelColor(60, 118), face);
        // White caption pixels inside the strip, none outside it.
        bool whiteInStrip = false;
        for (int y = 3; y <= h + 5; ++y)
            for (int x = 1; x < 119; ++x)
                whiteInStrip = whiteInStrip || image.pixelColor(x, y) == white;
        QVERIFY(whiteInStrip);
        for (int x = 1; x < 119; ++x) {
            QCOMPARE(image.pixelColor(x, 1), blue);
            QCOMPARE(image.pixelColor(x, 2), blue);
        }
    }

    void blackRgbBox_getsWhiteFrame_systemColourKeepsBlack()
    {
        QWidget parent;
        TTitleBox box(&parent);
        box.SetBoxColor(TColorRef::Rgb(QColor(0, 0, 0)));
        QImage image = box.grab().toImage();
        QCOMPARE(image.pixelColor(0, 60), QColor(255, 255, 255));
        QCOMPARE(image.pixelColor(60, box.CaptionHeight() + 6), QColor(255, 255, 255));

        // A system colour that happens to be black still gets the black frame.
        QPalette p = box.palette();
        p.setColor(QPalette::Shadow, QColor(0, 0, 0));
        box.setPalette(p);
        box.SetBoxColor(TColorRef::System(QPalette::Shadow));
        image = box.grab().toImage();
        QCOMPARE(image.pixelColor(0, 60), QColor(0, 0, 0));
        QCOMPARE(image.pixelColor(60, 60), QColor(0, 0, 0));
    }

    void wideCaption_isCentredAndClipped()
    {
        QWidget parent;
        TTitleBox box(&parent);
        box.resize(40, 60);
        box.SetCaption(QStringLiteral("A caption far wider than its box"));
        const QImage image = box.grab().toImage();
        QCOMPARE(image.width(), 40);
        // Text reaches both sides of the strip: white (or anti-aliased) pixels near each edge.
        auto inkNear = [&](int x0, int x1) {
            for (int y = 3; y <= box.CaptionHeight() + 5; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (image.pixelColor(x, y) != QColor(0, 0, 255))
                        return true;
            return false;
        };
        QVERIFY(inkNear(1, 6));
        QVERIFY(inkNear(33, 38));
    }

    void titleBox_passesClicksThrough()
    {
        QWidget parent;
        parent.resize(200, 200);
        TTitleBox box(&parent);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QCOMPARE(parent.childAt(10, 10), nullptr);
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
