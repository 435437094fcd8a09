/*
 * Checks TViewLog from outside, finding its controls by object name and reading back their
 * geometry, text and formats. The tests build the viewer directly, except the last, which goes
 * through ShowErrorLog; that call blocks in a modal loop, so a timer set beforehand does the
 * looking and closing. Logs are given with CR LF breaks while the document counts one character
 * per break, so the highlight test converts expected texts and offsets before comparing them.
 */
#include "controls/HotLabel.h"
#include "logs/ErrorHighlight.h"
#include "logs/ViewLog01.h"
#include "support/Controls.h"
#include "support/DocumentHighlight.h"
#include "support/HighlightCases.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

// The error log viewer: its window, what its box shows and highlights, and how it closes.
class TestViewLog : public QObject
{
    Q_OBJECT

    // The document holds each CR LF of the log as one break.
    static QString asDocumentText(QString text)
    {
        // The pair goes first: "a\r\nb" becomes "a\nb". With the lone CR replaced first, the same
        // text would turn into "a\n\nb" and the break would count twice.
        text.replace(u"\r\n"_s, u"\n"_s);
        text.replace(u'\r', u'\n');
        return text;
    }

private slots:
    void window_hasItsCaptionPlacesAndFonts()
    {
        TViewLog viewer;
        viewer.Fill(u"Book"_s, u"line\r\n"_s);
        QCOMPARE(viewer.windowTitle(), u"View Error Log"_s);
        QCOMPARE(viewer.size(), QSize(537, 348));
        QCOMPARE(viewer.font().family(), u"MS Sans Serif"_s);
        QCOMPARE(viewer.font().pointSize(), 8);
        const Qt::WindowFlags flags = viewer.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));

        auto *name = FindControl<QLabel>(viewer, "lblLogName");
        QCOMPARE(name->geometry(), QRect(8, 16, 521, 17));
        QCOMPARE(name->text(), u"Book"_s);
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QVERIFY(name->alignment() & Qt::AlignHCenter);
        QCOMPARE(name->font().pointSize(), 10);
        QVERIFY(name->font().bold());

        auto *log = FindControl<QPlainTextEdit>(viewer, "Log");
        QCOMPARE(log->geometry(), QRect(8, 36, 521, 277));
        QVERIFY(!log->isReadOnly());
        QCOMPARE(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(log->font(), viewer.font());

        auto *close = FindControl<THotLabel>(viewer, "hbClose");
        QCOMPARE(close->pos(), QPoint(255, 320));
        QCOMPARE(close->text(), u"Close"_s);
        QCOMPARE(close->FontColor(), QColor(0, 0, 255));
        QVERIFY(close->font().underline());
    }

    void resizing_leavesTheControlsInPlace()
    {
        TViewLog viewer;
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        const QRect log = FindControl<QPlainTextEdit>(viewer, "Log")->geometry();
        const QRect close = FindControl<THotLabel>(viewer, "hbClose")->geometry();
        // One size is larger and one smaller than the 537 by 348 the viewer starts with, so both
        // stretching and squeezing would show. At 300 by 200 the link at y 320 lies outside the
        // window, yet its geometry must not change.
        for (const QSize size : { QSize(800, 600), QSize(300, 200) }) {
            viewer.resize(size);
            // A shown window may get its new size only after the window system answers, so this
            // waits before the controls are compared.
            QTRY_COMPARE(viewer.size(), size);
            QCOMPARE(FindControl<QPlainTextEdit>(viewer, "Log")->geometry(), log);
            QCOMPARE(FindControl<THotLabel>(viewer, "hbClose")->geometry(), close);
        }
    }

    // The shared cases have to provide the columns text, start and block with the types that
    // QFETCH names below; a negative start marks a log without a highlight.
    void fill_highlightsTheErrorBlockInRedBold_data() { AddHighlightCases(); }
    void fill_highlightsTheErrorBlockInRedBold()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QString, block);
        TViewLog viewer;
        viewer.Fill(u"Book"_s, text);
        const QTextDocument *document = FindControl<QPlainTextEdit>(viewer, "Log")->document();
        // Each line of the log is one line of the box.
        const QString box = LogBoxText(text);
        QCOMPARE(document->toPlainText(), asDocumentText(box));

        const TDocumentHighlight highlight = DocumentHighlightOf(document);
        QVERIFY(highlight.onlyRedBold);
        QVERIFY(highlight.contiguous);
        if (start < 0) {
            QCOMPARE(highlight.start, -1);
            return;
        }
        // start counts in the box text, where CR LF takes two characters, but the document counts
        // one. Converting the part before the block gives the matching place: for "a\r\nERROR: x"
        // a start of 3 becomes the length of "a\n", which is 2.
        QCOMPARE(highlight.start, asDocumentText(box.left(start)).size());
        QCOMPARE(highlight.text, asDocumentText(block));
    }

    void fill_leavesTheCaretAtTheStartWithTheBoxScrolledToTheTop()
    {
        QString text;
        for (int i = 0; i < 400; ++i)
            text += u"line %1\r\n"_s.arg(i);
        // The error block comes after 400 lines, far below the visible part, so a caret or scroll
        // position that followed the highlight would not be 0.
        text += u"ERROR: late\r\n\r\nhint\r\n\r\n"_s;
        TViewLog viewer;
        viewer.Fill(u"Book"_s, text);
        viewer.show();
        // Focus belongs to the active window, so focusWidget() can only be checked once the viewer
        // is activated.
        QVERIFY(QTest::qWaitForWindowActive(&viewer));
        auto *log = FindControl<QPlainTextEdit>(viewer, "Log");
        QCOMPARE(QApplication::focusWidget(), log);
        QCOMPARE(log->textCursor().position(), 0);
        QVERIFY(!log->textCursor().hasSelection());
        QCOMPARE(log->verticalScrollBar()->value(), 0);
        // Proves that there is something to scroll; without it the value 0 above would hold for
        // any short text.
        QVERIFY(log->verticalScrollBar()->maximum() > 0);
        // The highlight is no edit of the user's: undo does not take it away.
        QVERIFY(!log->document()->isUndoAvailable());
    }

    void typing_changesOnlyTheBox()
    {
        TViewLog viewer;
        viewer.Fill(u"Book"_s, u"ERROR: x\r\n"_s);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowActive(&viewer));
        auto *log = FindControl<QPlainTextEdit>(viewer, "Log");
        QTest::keyClicks(log, u"typed"_s);
        QCOMPARE(log->document()->firstBlock().text(), u"typedERROR: x"_s);
        // Escape does not close the viewer.
        QTest::keyClick(log, Qt::Key_Escape);
        QVERIFY(viewer.isVisible());
    }

    void showErrorLog_closesByCloseLinkOrCloseBox_data()
    {
        QTest::addColumn<bool>("byLink");
        QTest::newRow("Close link") << true;
        QTest::newRow("close box") << false;
    }
    void showErrorLog_closesByCloseLinkOrCloseBox()
    {
        QFETCH(bool, byLink);
        QString shownName;
        QString shownText;
        // Neither QDialog result is -1 (Rejected is 0, Accepted is 1), so a finished signal that
        // never came fails the comparison at the end.
        int result = -1;
        // ShowErrorLog does not return until the viewer closes, so the check is queued first and
        // runs inside the viewer's modal event loop. The texts are copied into locals there
        // because the viewer no longer exists after the call.
        QTimer::singleShot(0, this, [&] {
            auto *viewer = qobject_cast<TViewLog *>(QApplication::activeModalWidget());
            QVERIFY(viewer);
            QVERIFY(viewer->isModal());
            shownName = FindControl<QLabel>(*viewer, "lblLogName")->text();
            shownText = FindControl<QPlainTextEdit>(*viewer, "Log")->toPlainText();
            connect(viewer, &QDialog::finished, this, [&](int r) { result = r; });
            if (byLink)
                QTest::mouseClick(FindControl<THotLabel>(*viewer, "hbClose"), Qt::LeftButton);
            else
                viewer->close();
        });
        ShowErrorLog(u"my.errata"_s, u"ERROR: x\r\n\r\ny\r\n"_s);
        QCOMPARE(shownName, u"my.errata"_s);
        QCOMPARE(shownText, u"ERROR: x\n\ny\n"_s);
        QCOMPARE(result, byLink ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The viewer is gone once it has closed.
        const QWidgetList windows = QApplication::topLevelWidgets();
        // topLevelWidgets() includes hidden windows too, so a viewer that was only hidden would be
        // found here.
        QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<TViewLog *>(w); }));
    }
};

QTEST_MAIN(TestViewLog)
#include "tst_viewlog.moc"
