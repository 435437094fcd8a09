#pragma once
#include "logs/LargeLog.h"
#include "logs/LogSearch.h"
#include "logs/LogTextWindow.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextLayout>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

/// The error log viewer's view of a log too large for its text box. It reads the file through a line index built on
/// a thread of its own (TLargeLog) and lays out only the pieces in view, and looks and works like the box: lines
/// wrapped at the view's width (a line longer than LogPieceBytes in pieces, each starting a row of its own), the first
/// error block in red bold as soon as the index has found it, a caret, selection by mouse and keys, copying, finding
/// text. It shows what the index knows while it grows, with a sign in its corner that it is still reading. Unlike the
/// box it is read-only: nothing typed into the box is ever kept anyway.
class TLargeLogView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TLargeLogView(QWidget *parent = nullptr);
    ~TLargeLogView() override;

    /// Opens the log at `path` (TLargeLog::Open; throws EFileError::CannotOpen as it does). The first screen is
    /// ready when this returns.
    void Open(const QString &path, TLargeLog::TReadHook hook = {});

    TLargeLog &LargeLog() { return *m_log; }
    /// True while the index still grows (the sign shows).
    bool Reading() const;

    /// The text of the rows in view, top to bottom, a line break as '\n' (rows of one line run together).
    QString VisibleText();
    /// The highlighted characters, each line break as '\n' (as the box's document holds them); empty while the
    /// highlight is not known, or when the log has no error marker.
    QString HighlightedText();
    QString SelectedText();
    TLogPos CaretPos() const { return m_caret; }
    /// The rows line `line` takes at the view's width.
    int RowCount(qint64 line);
    TLogPos TopPos() const { return { m_topLine, m_topPiece, m_topRow }; }
    /// Where the character at `pos` stands in the viewport: its row's height, the character's width (a pixel at the
    /// end of a row); an empty rectangle when its row is not in view.
    QRect CharacterRect(const TLogPos &pos);

    /// The place under `point` (in the viewport).
    TLogPos PosAt(const QPoint &point) { return posAt(point); }
    TLogPos AnchorPos() const { return m_anchor; }
    /// Selects from `anchor` to `caret` (nothing when they are one place) and scrolls the caret into view.
    void SetSelection(TLogPos anchor, TLogPos caret);
    /// Scrolls `pos` into view, the caret staying where it is.
    void ShowPos(const TLogPos &pos);
    /// The text that assistive tools are told the view holds (a log of any size is never told whole): the pieces
    /// from the first row in view through the last, and the caret's piece too, with those between, when it lies
    /// within a few hundred pieces of them.
    const TLogTextWindow &AccessibleText();

    /// Finds `text` from the caret on (backward: before the selection), going round the end; ends with
    /// findFinished. A search still running is given up for the new one.
    void FindText(const QString &text, bool backward);
    /// Puts the caret at the first error marker and scrolls it to the top; ends with jumpFinished, at once when the
    /// marker is known or the whole log has been read, else once the index has found it or read the log.
    void JumpToFirstError();
    void SelectAll();
    /// Copies the selection as text; a selection of more than 64 MB is refused with a message.
    void Copy();

signals:
    void findFinished(bool found);
    void jumpFinished(bool found);
    /// The file was shortened while shown (the message is up to the window).
    void fileShortened();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct TPiece
    {
        QString text;
        QTextLayout layout;
        qreal height = 0;
        quint64 used = 0;
    };
    /// A row of the text: line, piece and the piece's row.
    struct TRow
    {
        qint64 line = 0;
        qint64 piece = 0;
        int row = 0;
    };

    TPiece &piece(qint64 line, qint64 piece);
    qint64 lineCount() const;
    qint64 pieceCount(qint64 line);
    bool nextRow(TRow &row);
    bool previousRow(TRow &row);
    TRow rowOf(const TLogPos &pos);
    TLogPos endPos();
    bool nextPiece(qint64 &line, qint64 &piece);
    void layOut(TPiece &piece, qint64 line, qint64 pieceNumber);
    QList<QTextLayout::FormatRange> highlightFormats(qint64 line, qint64 piece, qsizetype size) const;

    void onGrown();
    void onShortened();
    void updateScrollBar();
    void setTop(const TRow &row);
    void scrollRows(int rows);
    int rowsInView() const;
    qreal rowHeight(const TRow &row);
    /// The height the rows have in the view, below its top margin.
    qreal roomForRows() const;
    /// The rows from `row` on that stand wholly in the view (at least one).
    int fullRowsFrom(TRow row);
    /// The rows that show, if only in part, top to bottom, with where each begins in the viewport.
    std::vector<std::pair<TRow, qreal>> rowsShown();
    void ensureCaretVisible() { ensureVisible(m_caret); }
    void ensureVisible(const TLogPos &pos);
    /// Tells assistive tools, while one listens, where the caret and the selection are now.
    void tellAssistiveTools();
    void moveCaret(const TLogPos &pos, bool select);
    TLogPos posAt(const QPoint &point);
    TLogPos moveHorizontally(TLogPos pos, bool right, bool word);
    TLogPos moveVertically(TLogPos pos, int rows);
    qreal caretX(const TLogPos &pos);
    TLogPos posInRow(const TRow &row, qreal x);
    void resolveHighlight();
    void startFind();
    void finishFind();
    QString textBetween(const TLogPos &from, const TLogPos &to, qint64 limit, bool &tooLarge);
    void restartBlink();

    std::unique_ptr<TLargeLog> m_log;
    std::map<std::pair<qint64, qint64>, std::unique_ptr<TPiece>> m_pieces;
    quint64 m_useCounter = 0;
    int m_layoutWidth = 0;

    qint64 m_topLine = 0;
    qint64 m_topPiece = 0;
    int m_topRow = 0;
    bool m_syncingScrollBar = false;

    TLogPos m_caret;
    TLogPos m_anchor;
    bool m_selectAll = false;
    qreal m_wantedX = -1;
    bool m_caretShown = true;
    QBasicTimer m_blink;
    QBasicTimer m_dragScroll;
    bool m_dragging = false;
    int m_wheelRest = 0;
    QPoint m_dragPoint;

    struct THighlightPlace
    {
        TLogPos start;
        qint64 endLine = 0;
    };
    bool m_reading = false;
    std::optional<THighlightPlace> m_highlight;
    bool m_highlightResolved = false;
    bool m_jumpPending = false;

    // The text for assistive tools, kept while its first and last piece and the lines known stay the same
    // (m_accessibleKey); and what the tools were told last: the caret's and the selection's offsets, and of which text.
    std::optional<TLogTextWindow> m_accessibleText;
    std::tuple<qint64, qint64, qint64, qint64, quint64> m_accessibleKey;
    quint64 m_linesGeneration = 0;
    std::tuple<int, int, int> m_toldOffsets { -2, 0, 0 };
    std::tuple<qint64, qint64, qint64, qint64, quint64> m_toldText { -1, 0, 0, 0, 0 };

    std::unique_ptr<TLogSearchJob> m_search;
    QString m_pendingFind;
    bool m_pendingBackward = false;
    bool m_findPending = false;
};
