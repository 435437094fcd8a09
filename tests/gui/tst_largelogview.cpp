/*
 * Writes logs into one temporary folder, opens them in a TViewLog and checks the result through
 * keys, widgets, pixels and the accessibility interface. Where both views should agree, the same
 * file is opened in the text box and in the large view, and the box gives the expected value. The
 * large view reads its line index while the window already works, so a test either waits until
 * Reading() is false, as open() does, or holds the index at a semaphore through the callback given
 * to FillFromFile. Line numbers count from 0, and those expected in the find and jump tests follow
 * from what longLog() writes.
 */
#include "logs/ErrorLogs.h"
#include "logs/LargeLogView.h"
#include "logs/LogLineIndex.h"
#include "logs/ViewLog01.h"
#include "platform/FileError.h"
#include "support/Controls.h"
#include "support/DocumentHighlight.h"
#include "support/ModalDialog.h"
#include "support/TestDialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>

using namespace Qt::StringLiterals;

// The error log viewer's two views, the text box and the large view, on the same logs: what they highlight, find
// and jump to; and what only the large view does: its first screen before its index is done, a log shortened while
// shown.
class TestLargeLogView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes `bytes` unchanged under `name` and returns the path. Opening truncates, so a call
    // with the default name replaces the log of the test before; a test that deletes or replaces
    // its log uses a name of its own. A short write ends the program, since the checks that follow
    // would mean nothing.
    QString writeLog(const QByteArray &bytes, const QString &name = u"Book.err"_s)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the log");
        return path;
    }

    /// A viewer with the log at `path` in its box (as the View command fills it) or in the large view, its index
    /// read to the end.
    static std::unique_ptr<TViewLog> open(const QString &path, bool large)
    {
        auto viewer = std::make_unique<TViewLog>();
        if (large) {
            viewer->FillFromFile(u"Book"_s, path);
            // FillFromFile returns while the index is still being read. Waiting here keeps the
            // event loop running and lets callers use line counts, the last line and jumps at
            // once.
            if (!QTest::qWaitFor([&] { return !viewer->LargeView()->Reading(); }, 60000))
                qFatal("the index never ended");
        } else {
            viewer->Fill(u"Book"_s, ReadErrorLogText(path));
        }
        return viewer;
    }

    /// Many numbered lines, with the first error block (a paragraph and the next) in the middle and the word
    /// "needle" twice.
    static QByteArray longLog()
    {
        QByteArray bytes = "[ERROR_FOUND]\r\n\r\n";
        for (int i = 0; i < 3000; ++i) {
            bytes += "line " + QByteArray::number(i) + " of the trace" + (i == 1200 || i == 2100 ? " needle" : "")
                + "\r\n";
            if (i == 1500)
                bytes += "\r\nchapter.html: ERROR: the tag is not closed\r\nat line 7\r\n\r\nhint: close it\r\n\r\n";
        }
        return bytes;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void bothViews_highlightTheSameCharacters_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("marked");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("no marker") << QByteArray("all fine\r\n\r\nreally\r\n") << false;
        QTest::newRow("marker at the start") << QByteArray("ERROR: a\r\nb\r\n\r\nc\r\n\r\nd\r\n") << true;
        // The marker is in lower case here and must be found all the same.
        QTest::newRow("marker in the middle")
            << QByteArray("head\r\n\r\nx: error: y\r\n\r\nhint\r\n\r\ntail\r\n") << true;
        QTest::newRow("marker at the end") << QByteArray("head\r\n\r\nmore\r\nlast ERROR: here") << true;
        QTest::newRow("LF breaks") << QByteArray("head\n\nERROR: a\n\nb\n\nc\n") << true;
        QTest::newRow("CR LF with runs of empty lines") << QByteArray("ERROR: a\r\nb\r\n\r\n\r\nc\r\n") << true;
        // The _ba literal keeps its length, so the bytes after the NUL reach the file; a
        // QByteArray made from a plain char pointer would end at the NUL.
        QTest::newRow("a NUL") << "ERROR: a\r\nb\0\r\n\r\nhidden\r\n"_ba << true;
        // A marker that stands behind a NUL does not count in either view.
        QTest::newRow("a NUL before the marker") << "head\r\n\0ERROR: hidden\r\n"_ba << false;
        // Holds stray and cut-off sequences and an encoded surrogate, one of them right before the
        // marker, which must still be found. The literal is split there because the E of ERROR is
        // a hex digit and would otherwise become part of the \x82 escape.
        QTest::newRow("invalid UTF-8") << QByteArray("\xFF\xC3 x\r\n\xE2\x82"
                                                     "ERROR: \xED\xA0\x80\r\n\r\nz\xC3\r\n\r\nend\r\n")
                                       << true;
        QByteArray longLine;
        longLine.reserve(10 << 20);
        for (int i = 0; longLine.size() < (10 << 20); ++i)
            longLine += "word" + QByteArray::number(i) + ' ';
        // The block to highlight begins with the long line, so the highlighted text itself is over
        // 10 MB, and the jump has to reach a row deep inside one line.
        QTest::newRow("a line of 10 MB with no break, the marker at its end")
            << QByteArray("first\r\n\r\n" + longLine + "ERROR: deep\r\n\r\nnext\r\n\r\nlast\r\n") << true;
    }
    void bothViews_highlightTheSameCharacters()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, marked);
        const QString path = writeLog(bytes);
        const auto box = open(path, false);
        // The start is negative when the box's document has no highlight. Checking it against
        // `marked` first keeps the comparison below from passing merely because both views missed
        // a marker.
        const TDocumentHighlight highlight = DocumentHighlightOf(FindControl<QPlainTextEdit>(*box, "Log")->document());
        QCOMPARE(highlight.start >= 0, marked);
        const auto large = open(path, true);
        QCOMPARE(large->LargeView()->HighlightedText(), highlight.text);
        // The large view shows its block in red once it is in view.
        large->show();
        QVERIFY(QTest::qWaitForWindowExposed(large.get()));
        // Brings the marker into view before the picture is taken; in the 10 MB row it is far
        // below the first screen.
        large->LargeView()->JumpToFirstError();
        const QImage image = large->LargeView()->viewport()->grab().toImage();
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y) {
            for (int x = 0; x < image.width() && !red; ++x) {
                const QColor c = image.pixelColor(x, y);
                // One solidly red pixel is enough: (255, 0, 0) passes, while black fails on red
                // and white on green and blue. Without a marker the whole picture must have no
                // such pixel.
                red = c.red() > 200 && c.green() < 90 && c.blue() < 90;
            }
        }
        QCOMPARE(red, marked);
    }

    void longLines_wrapAsInTheBox()
    {
        // Three kinds of line: one that fits a row, one of words parted by spaces and tabs, and
        // one of 3000 letters with no place to break, which must be split inside the word.
        QByteArray line;
        for (int i = 0; i < 400; ++i)
            line += "word" + QByteArray::number(i) + (i % 9 == 0 ? "\t" : " ");
        const QString path = writeLog("short\r\n" + line + "\r\n" + QByteArray(3000, 'x') + "\r\n");
        const auto box = open(path, false);
        const auto large = open(path, true);
        // Both are shown before rows are counted, because wrapping depends on the width the text
        // gets in the laid-out window.
        box->show();
        large->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QVERIFY(QTest::qWaitForWindowExposed(large.get()));
        const QTextDocument *document = FindControl<QPlainTextEdit>(*box, "Log")->document();
        for (int number = 0; number < 3; ++number) {
            const int rows = document->findBlockByNumber(number).layout()->lineCount();
            // A block that was not laid out has 0 rows; this catches it before 0 is taken as the
            // expected value.
            QVERIFY(rows >= 1);
            QCOMPARE(large->LargeView()->RowCount(number), rows);
        }
    }

    void largeView_showsItsFirstScreenBeforeItsIndexIsDone()
    {
        QByteArray bytes;
        for (int i = 0; bytes.size() < (2 << 20); ++i)
            bytes += "line " + QByteArray::number(i) + "\r\n";
        const QString path = writeLog(bytes);
        // The index waits before each piece it reads until the test lets it go on.
        QSemaphore gate;
        TViewLog viewer;
        // The semaphore starts with no permits, so the index stops before its first piece. The
        // callback has to run outside the GUI thread, as the window goes on working meanwhile. It
        // holds a reference to `gate`, which is declared before the viewer and so outlives it.
        viewer.FillFromFile(u"Book"_s, path, [&gate](qint64) { gate.acquire(); });
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        TLargeLogView *view = viewer.LargeView();
        QVERIFY(view->isVisible());
        QVERIFY(!FindControl<QPlainTextEdit>(viewer, "Log")->isVisible());
        QVERIFY(view->Reading());
        // The index has been let read nothing yet, so these lines must come from a read of the
        // file's start that does not depend on it.
        QVERIFY(view->VisibleText().startsWith(u"line 0\nline 1\nline 2\n"_s));
        // Scrolling and selecting in what is known.
        QTest::keyClick(view, Qt::Key_PageDown);
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        QVERIFY(!view->SelectedText().isEmpty());
        QVERIFY(view->Reading());
        // Each piece takes one permit. For a log of about 2,097,152 bytes a million permits last
        // to the end as long as the pieces average three bytes or more.
        gate.release(1000000);
        QTRY_VERIFY_WITH_TIMEOUT(!view->Reading(), 30000);
        // The log ends with a break, and the index counts no empty line after it, so lines and LF
        // bytes are equal in number.
        QCOMPARE(view->LargeLog().Index().LineCount(), qint64(bytes.count('\n')));
    }

    void largeView_fileShortenedWhileShown_endsInAMessage_data()
    {
        QTest::addColumn<bool>("whileIndexing");
        QTest::newRow("while its index is read") << true;
        QTest::newRow("after its index was read") << false;
    }
    void largeView_fileShortenedWhileShown_endsInAMessage()
    {
        QFETCH(bool, whileIndexing);
        QByteArray bytes;
        for (int i = 0; bytes.size() < (1 << 20); ++i)
            bytes += "line " + QByteArray::number(i) + "\r\n";
        const QString path = writeLog(bytes);
        // Collects the messages the viewer would show, so the test can count them and read their
        // text.
        TTestDialogs dialogs;
        QSemaphore gate;
        TViewLog viewer;
        if (whileIndexing) {
            // Held at the gate, the index meets the shortened file on its first piece; in the
            // other case it already knows lines that are no longer there.
            viewer.FillFromFile(u"Book"_s, path, [&gate](qint64) { gate.acquire(); });
        } else {
            viewer.FillFromFile(u"Book"_s, path);
            QTRY_VERIFY(!viewer.LargeView()->Reading());
        }
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        TLargeLogView *view = viewer.LargeView();
        {
            QFile file(path);
            QVERIFY(file.resize(1000));
        }
        // Lets a held index go on after the file was cut, not before. With the index already read
        // nothing waits, and the call has no effect.
        gate.release(1000000);
        // Going to the end reads what is no longer there.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTRY_COMPARE(dialogs.informations.size(), 1);
        QVERIFY(dialogs.informations.first().contains(u"shortened"_s));
        QVERIFY(dialogs.informations.first().contains(path));
        // Reading has to end after the failure too, or the viewer would seem to be loading for
        // good.
        QVERIFY(!view->Reading());
        // What is left is the lines wholly within the file as it is now, and the view goes on working.
        qint64 start = 0;
        qint64 end = 0;
        const TLogLineIndex &index = view->LargeLog().Index();
        index.LineRange(index.LineCount() - 1, start, end);
        QVERIFY(end <= 1000);
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_PageDown);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(view->VisibleText().contains(u"line"_s));
        // Moving about and selecting to the end afterwards must not bring the message up a second
        // time.
        QCOMPARE(dialogs.informations.size(), 1);
    }

    void bothViews_findTextAndJumpToTheFirstError_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("text box") << false;
        QTest::newRow("large view") << true;
    }
    void bothViews_findTextAndJumpToTheFirstError()
    {
        QFETCH(bool, large);
        const QString path = writeLog(longLog());
        const auto viewer = open(path, large);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowActive(viewer.get()));
        auto *find = FindControl<QLineEdit>(*viewer, "ebFind");
        auto *state = FindControl<QLabel>(*viewer, "lblFindState");
        auto *box = FindControl<QPlainTextEdit>(*viewer, "Log");
        // The two pointer types have no common type of their own; casting one to QWidget lets the
        // other convert.
        QWidget *view = large ? static_cast<QWidget *>(viewer->LargeView()) : box;
        const auto selected
            = [&] { return large ? viewer->LargeView()->SelectedText() : box->textCursor().selectedText(); };
        // Block numbers in the box and lines in the large view both count from 0, so the same
        // expected numbers serve both.
        const auto caretLine = [&]() -> qint64 {
            return large ? viewer->LargeView()->CaretPos().line : box->textCursor().blockNumber();
        };
        // The caret's row wholly within the view.
        const auto caretInView = [&] {
            // The cursor rectangle is in viewport coordinates, and contains() is true only when
            // the whole of it lies inside, so a row cut off at the edge fails.
            if (!large)
                return box->viewport()->rect().contains(box->cursorRect());
            TLargeLogView *largeView = viewer->LargeView();
            return largeView->viewport()->rect().contains(largeView->CharacterRect(largeView->CaretPos()));
        };
        QVERIFY(view->hasFocus());
        QVERIFY(!find->isVisible());

        // Ctrl+F opens the find field; Enter finds the next match ignoring case, Shift+Enter the one before.
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(find->isVisible());
        QVERIFY(find->hasFocus());
        QTest::keyClicks(find, u"NEEDLE"_s);
        QTest::keyClick(find, Qt::Key_Return);
        // The large view reports the end of a search by a signal, so the result is waited for; the
        // box goes through the same steps.
        QTRY_COMPARE(selected(), u"needle"_s);
        QCOMPARE(caretLine(), 1202);
        QVERIFY(caretInView());
        QTest::keyClick(find, Qt::Key_Return);
        QTRY_COMPARE(caretLine(), 2108);
        QVERIFY(caretInView());
        // Round the end to the first one again, and back with F3 from the log itself.
        QTest::keyClick(find, Qt::Key_Return);
        QTRY_COMPARE(caretLine(), 1202);
        QTest::keyClick(find, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(caretLine(), 2108);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(caretLine(), 1202);
        QTest::keyClick(view, Qt::Key_F3);
        QTRY_COMPARE(caretLine(), 2108);
        QVERIFY(caretInView());
        QCOMPARE(state->text(), QString());

        find->setFocus();
        find->clear();
        QTest::keyClicks(find, u"absent"_s);
        QTest::keyClick(find, Qt::Key_Return);
        QTRY_COMPARE(state->text(), u"Not found"_s);
        // A search that finds nothing leaves the caret where the last match put it.
        QCOMPARE(caretLine(), 2108);
        // Escape hides the field, not the viewer.
        QTest::keyClick(find, Qt::Key_Escape);
        QVERIFY(!find->isVisible());
        QVERIFY(viewer->isVisible());
        QVERIFY(view->hasFocus());

        // Ctrl+E: the caret to the first error, its line at the top.
        QTest::keyClick(view, Qt::Key_E, Qt::ControlModifier);
        QTRY_COMPARE(caretLine(), 1504);
        if (large) {
            QCOMPARE(viewer->LargeView()->TopPos().line, 1504);
            QCOMPARE(viewer->LargeView()->CaretPos().column, 14);
        } else {
            QCOMPARE(box->textCursor().positionInBlock(), 14);
            // The box has no top position to ask for, so the caret's row has to start within one
            // line height of the top.
            QVERIFY(box->cursorRect().top() < box->fontMetrics().lineSpacing());
        }
    }

    // The view reads the file it opened to the end, whatever becomes of its name: Find searches what is shown.
    void largeView_findsInWhatItShows_afterTheLogsNameIsGone_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("the log deleted") << false;
        QTest::newRow("another log in its place") << true;
    }
    void largeView_findsInWhatItShows_afterTheLogsNameIsGone()
    {
        QFETCH(bool, replaced);
        const QString path = writeLog(longLog(), u"Gone.err"_s);
        const auto viewer = open(path, true);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        if (replaced) {
            // QSaveFile writes a temporary file and renames it over the log on commit. The
            // viewer's open file keeps its contents that way; writing to the path directly would
            // truncate the very file it shows.
            QSaveFile next(path);
            QVERIFY(next.open(QIODevice::WriteOnly));
            next.write("a newer log, short\r\n");
            QVERIFY(next.commit());
        } else {
            QVERIFY(QFile::remove(path));
        }
        TLargeLogView *view = viewer->LargeView();
        // The spy is there before the search starts, so the signal cannot be missed. Its first
        // argument tells whether a match was found.
        QSignalSpy finished(view, &TLargeLogView::findFinished);
        view->FindText(u"needle"_s, false);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(view->CaretPos().line, 1202);
        QCOMPARE(view->SelectedText(), u"needle"_s);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(view->VisibleText().endsWith(u"line 2999 of the trace"_s));
        QCOMPARE(view->LargeLog().Index().LineCount(), qint64(longLog().count('\n')));
    }

    // Assistive tools read the large view as they read the box it stands in for: the lines in view, the caret's
    // line and the selection, where each character stands; and they move the caret and select.
    void largeView_assistiveToolsReadItsText()
    {
        const QString path = writeLog(longLog());
        const auto box = open(path, false);
        const auto viewer = open(path, true);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
        TLargeLogView *view = viewer->LargeView();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view);
        QVERIFY(face);
        QAccessibleInterface *boxFace = QAccessible::queryAccessibleInterface(FindControl<QPlainTextEdit>(*box, "Log"));
        QCOMPARE(face->role(), boxFace->role());
        QCOMPARE(face->text(QAccessible::Name), boxFace->text(QAccessible::Name));
        QVERIFY(face->state().readOnly && face->state().multiLine && face->state().selectableText);
        QAccessibleTextInterface *text = face->textInterface();
        QVERIFY(text);

        // At the start: the lines in view, the caret before the first.
        QCOMPARE(text->text(0, text->characterCount()), view->VisibleText());
        QCOMPARE(text->cursorPosition(), 0);
        QCOMPARE(text->selectionCount(), 0);
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), u"[ERROR_FOUND]\n"_s);

        // A match found: its line and the selection.
        QSignalSpy finished(view, &TLargeLogView::findFinished);
        view->FindText(u"needle"_s, false);
        QVERIFY(finished.wait(20000));
        // After a match the caret stands behind its last letter, so caret - 1 is the final "e" of
        // "needle". That letter is used below to ask for the line and for the place on screen.
        const int caret = text->cursorPosition();
        QVERIFY(caret > 0);
        QCOMPARE(text->textAtOffset(caret - 1, QAccessible::LineBoundary, &start, &end).remove(u'\n'),
            u"line 1200 of the trace needle"_s);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(end, caret);
        QCOMPARE(text->text(start, end), u"needle"_s);
        QVERIFY(text->text(0, text->characterCount()).contains(u"line 1200 of the trace needle"_s));

        // Where a character stands, and which stands at a point.
        const QRect e = text->characterRect(caret - 1);
        // Accessibility rectangles are in screen coordinates, so the viewport is mapped to the
        // screen before the two are compared.
        const QRect shown(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
        QVERIFY(shown.contains(e));
        // One pixel in from the left edge, so that the point lies inside the letter and not on the
        // border with the one before.
        QCOMPARE(text->offsetAtPoint(QPoint(e.left() + 1, e.center().y())), caret - 1);

        // Moving the caret and selecting from the tool.
        text->setCursorPosition(start);
        QCOMPARE(view->CaretPos(), (TLogPos { 1202, 0, 23 }));
        QCOMPARE(text->selectionCount(), 0);
        // "trace" takes columns 17 to 21 and the match starts at 23, so its range is start - 6 up
        // to, but not including, start - 1.
        text->setSelection(0, start - 6, start - 1);
        QCOMPARE(view->SelectedText(), u"trace"_s);
        text->removeSelection(0);
        QCOMPARE(view->SelectedText(), QString());

        // Scrolled far from the caret: the lines in view, the caret told as none there.
        view->verticalScrollBar()->setValue(2900);
        QVERIFY(view->VisibleText().startsWith(u"line 2892 of the trace"_s));
        QCOMPARE(text->text(0, text->characterCount()), view->VisibleText());
        QCOMPARE(text->cursorPosition(), -1);
        // A tool that scrolls to a place brings it into view.
        const QString lastLine = text->textAtOffset(text->characterCount(), QAccessible::LineBoundary, &start, &end);
        QVERIFY(lastLine.startsWith(u"line "_s));
        text->scrollToSubstring(start, end);
        // Scrolling may have moved the text, which makes the old offsets stale. The line is looked
        // up again in what is in view now.
        const int at = text->text(0, text->characterCount()).indexOf(lastLine.trimmed());
        QVERIFY(at >= 0);
        QVERIFY(shown.contains(text->characterRect(at)));
    }

    void jumpWithoutAMarker_saysSo_data() { bothViews_findTextAndJumpToTheFirstError_data(); }
    void jumpWithoutAMarker_saysSo()
    {
        QFETCH(bool, large);
        const auto viewer = open(writeLog("nothing wrong\r\n"), large);
        viewer->show();
        QVERIFY(QTest::qWaitForWindowActive(viewer.get()));
        // The key goes to the viewer, not to the view inside it, so the shortcut has to work for
        // the window as a whole.
        QTest::keyClick(viewer.get(), Qt::Key_E, Qt::ControlModifier);
        QTRY_COMPARE(FindControl<QLabel>(*viewer, "lblFindState")->text(), u"No error marker"_s);
    }

    void largeView_copiesTheSelectionAsTheBoxWould()
    {
        // CR LF, LF and a lone CR in one log, with a letter of two bytes. The box's text is what
        // is expected, so the large view must turn the breaks into the same characters.
        const QString path = writeLog("first\r\nsecond \xC3\xA4\nthird\rERROR: x\r\n");
        const auto box = open(path, false);
        const auto large = open(path, true);
        large->LargeView()->SelectAll();
        large->LargeView()->Copy();
        QString expected = FindControl<QPlainTextEdit>(*box, "Log")->toPlainText();
        expected.chop(1); // the box holds an empty line after the last break
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    }

    void showErrorLogFile_choosesTheViewByTheFilesSizeAndLongestLine_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("longestLine");
        QTest::addColumn<bool>("large");
        QTest::newRow("a small log") << qint64(100) << qint64(10) << false;
        // Both limits belong to the box: a log of exactly ErrorLogBoxBytes, or with a line of
        // exactly ErrorLogBoxLineBytes, still opens there, and one byte more goes to the large
        // view.
        QTest::newRow("as large as the box takes") << ErrorLogBoxBytes << qint64(80) << false;
        QTest::newRow("larger") << ErrorLogBoxBytes + 1 << qint64(80) << true;
        QTest::newRow("a line as long as the box takes") << qint64(100000) << ErrorLogBoxLineBytes << false;
        QTest::newRow("a longer line") << qint64(100000) << ErrorLogBoxLineBytes + 1 << true;
    }
    void showErrorLogFile_choosesTheViewByTheFilesSizeAndLongestLine()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, longestLine);
        QFETCH(bool, large);
        QByteArray bytes = "ERROR: first\r\n" + QByteArray(longestLine, 'y') + "\r\n";
        const QByteArray line = QByteArray(78, 'x') + "\r\n";
        // Filler lines of 80 bytes, then single LFs, bring the log to exactly `size` without
        // adding a longer line. For 100 bytes the first two lines take 14 + 12 = 26, no filler
        // line fits, and 74 LFs follow.
        while (bytes.size() + line.size() <= size)
            bytes += line;
        bytes += QByteArray(size - bytes.size(), '\n');
        const QString path = writeLog(bytes, u"Sized.err"_s);
        // Starts as the wrong answer, so the test fails if the dialog never opens and the callback
        // never runs.
        bool largeShown = !large;
        QString title;
        // Registered beforehand because ShowErrorLogFile does not return while its dialog is open.
        // A check that fails inside the callback leaves just the callback, which is why the
        // results are compared again afterwards.
        WhenModalOpens([&](QDialog *dialog) {
            auto *viewer = qobject_cast<TViewLog *>(dialog);
            QVERIFY(viewer);
            largeShown = viewer->LargeView() != nullptr;
            title = FindControl<QLabel>(*viewer, "lblLogName")->text();
            QCOMPARE(FindControl<QPlainTextEdit>(*viewer, "Log")->isVisible(), !largeShown);
        });
        ShowErrorLogFile(u"Sized"_s, path);
        QCOMPARE(largeShown, large);
        QCOMPARE(title, u"Sized"_s);
        QFile::remove(path);
        // A log that is gone opens no viewer.
        QVERIFY_THROWS_EXCEPTION(EFileError, ShowErrorLogFile(u"Gone"_s, path));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

// The tests need a QApplication for widgets, clipboard and accessibility, which the main function
// without a GUI would not create.
QTEST_MAIN(TestLargeLogView)
#include "tst_largelogview.moc"
