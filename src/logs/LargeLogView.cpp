/*
 * Shows a log of any size as wrapped, read-only text by laying out just the pieces near the view,
 * so cost follows the window and not the file. Text places are line, piece and column; painting,
 * scrolling and hit tests step over rows, which exist once a piece is laid out. Keys, mouse and
 * searches end in a new caret and anchor, then a scroll, a repaint and a word to assistive tools.
 * The log's signals drop outdated layouts and resume a jump or find that had to wait. Everything
 * here runs on the window's thread; indexing and searching have their own.
 */
#include "logs/LargeLogView.h"

#include "logs/LargeLogViewAccessible.h"
#include "platform/DialogSeam.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <algorithm>
#include <vector>

namespace {

// As the text box: the document's margin and its tab stops.
constexpr int margin = 4;
constexpr qreal tabStop = 80;
// Laid-out pieces kept for scrolling back and forth.
constexpr size_t piecesKept = 400;
// Copied at most at once: the clipboard holds the whole text, twice over.
constexpr qint64 largestCopy = 64 << 20;
// How far from the rows in view the caret may lie for its piece to be told to assistive tools with them.
constexpr qint64 caretNearPieces = 200;

} // namespace

TLargeLogView::TLargeLogView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The text cannot be edited, so no input method is offered for it.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    InstallLargeLogViewAccessibility();
}

TLargeLogView::~TLargeLogView()
{
    // The search reads the index: it goes first.
    m_search.reset();
}

void TLargeLogView::Open(const QString &path, TLargeLog::TReadHook hook)
{
    m_log = std::make_unique<TLargeLog>();
    connect(m_log.get(), &TLargeLog::grown, this, &TLargeLogView::onGrown);
    connect(m_log.get(), &TLargeLog::shortened, this, &TLargeLogView::onShortened);
    // Throws when the file cannot be read. On return the lines of the first bytes are indexed, so
    // there is something to paint at once.
    m_log->Open(path, std::move(hook));
    // A log shorter than the first 64 KiB is indexed whole inside Open and starts no thread, so no
    // grown() would come to settle this; hence the state, the highlight and the scroll bar are all
    // taken up here as well.
    m_reading = !m_log->Index().Complete();
    resolveHighlight();
    updateScrollBar();
    viewport()->update();
}

// The state as the window last took it in, not as the index has it: the indexing thread may be
// done while its last signal still waits in the event loop. A find that ends without a match in
// between then waits for onGrown() instead of reporting failure on part of the log.
bool TLargeLogView::Reading() const
{
    return m_reading;
}

qint64 TLargeLogView::lineCount() const
{
    // Zero without a log, which lets callers treat a view with nothing opened as an empty one.
    // pieceCount() has no such guard and needs a log.
    return m_log ? m_log->Index().LineCount() : 0;
}

qint64 TLargeLogView::pieceCount(qint64 line)
{
    return m_log->Reader().PieceCount(line);
}

QList<QTextLayout::FormatRange> TLargeLogView::highlightFormats(qint64 line, qint64 piece, qsizetype size) const
{
    if (!m_highlight || line < m_highlight->start.line || line > m_highlight->endLine || size == 0)
        return {};
    qsizetype start = 0;
    if (line == m_highlight->start.line) {
        if (piece < m_highlight->start.piece)
            return {};
        if (piece == m_highlight->start.piece)
            start = m_highlight->start.column;
    }
    QTextLayout::FormatRange range;
    range.start = static_cast<int>(start);
    range.length = static_cast<int>(size - start);
    range.format.setForeground(QColor(255, 0, 0));
    range.format.setFontWeight(QFont::Bold);
    return { range };
}

// Breaks one piece into rows at the current width and stacks them from 0 downwards. Each row's y
// is thus its offset within the piece, which paintEvent() relies on, and the sum is the piece's
// height. An empty text still gets one row, so an empty line takes up space.
void TLargeLogView::layOut(TPiece &piece, qint64 line, qint64 pieceNumber)
{
    piece.layout.clearLayout();
    piece.layout.setText(piece.text);
    piece.layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(tabStop);
    piece.layout.setTextOption(option);
    piece.layout.setFormats(highlightFormats(line, pieceNumber, piece.text.size()));
    // Without the cache QTextLayout throws away most of its work at endLayout() and repeats it for
    // drawing; these layouts are drawn many times.
    piece.layout.setCacheEnabled(true);
    qreal height = 0;
    piece.layout.beginLayout();
    for (;;) {
        QTextLine row = piece.layout.createLine();
        if (!row.isValid())
            break;
        // A viewport narrower than its two margins gives a negative width: 6 pixels wide would
        // make 6 - 8 = -2.
        row.setLineWidth(std::max(1, m_layoutWidth));
        row.setPosition(QPointF(0, height));
        height += row.height();
    }
    piece.layout.endLayout();
    piece.height = height;
}

// Gives the laid-out piece, from the cache or newly read. The reference holds until the piece is
// evicted or m_pieces is cleared. The piece returned last bears the highest stamp, so the next
// call cannot evict it; one returned earlier has no such promise in a long walk.
TLargeLogView::TPiece &TLargeLogView::piece(qint64 line, qint64 pieceNumber)
{
    const auto key = std::make_pair(line, pieceNumber);
    auto found = m_pieces.find(key);
    if (found == m_pieces.end()) {
        if (m_pieces.size() >= piecesKept) {
            // Drop the half used least recently.
            std::vector<quint64> stamps;
            stamps.reserve(m_pieces.size());
            for (const auto &[k, p] : m_pieces)
                stamps.push_back(p->used);
            // Only the median has to land in its place, so a full sort is not needed. With 400
            // stamps from 1 to 400 the cut is 201: pieces 1 to 200 go and 200 stay, which makes
            // room for many insertions before the next clearing.
            std::nth_element(stamps.begin(), stamps.begin() + stamps.size() / 2, stamps.end());
            const quint64 cut = stamps[stamps.size() / 2];
            for (auto it = m_pieces.begin(); it != m_pieces.end();)
                it = it->second->used < cut ? m_pieces.erase(it) : std::next(it);
        }
        auto made = std::make_unique<TPiece>();
        made->text = line < lineCount() ? m_log->Reader().PieceText(line, pieceNumber) : QString();
        layOut(*made, line, pieceNumber);
        found = m_pieces.emplace(key, std::move(made)).first;
    }
    found->second->used = ++m_useCounter;
    return *found->second;
}

// Steps to the next piece in reading order: in a line of two pieces, (3, 0) goes to (3, 1) and
// then to (4, 0). At the end of the log it returns false and leaves both arguments as they were.
bool TLargeLogView::nextPiece(qint64 &line, qint64 &pieceNumber)
{
    if (pieceNumber + 1 < pieceCount(line)) {
        ++pieceNumber;
        return true;
    }
    if (line + 1 < lineCount()) {
        ++line;
        pieceNumber = 0;
        return true;
    }
    return false;
}

// Steps one row down, through the rows of a piece first and then into the next piece. On false the
// row is unchanged, so callers may go on using it.
bool TLargeLogView::nextRow(TRow &row)
{
    if (row.row + 1 < piece(row.line, row.piece).layout.lineCount()) {
        ++row.row;
        return true;
    }
    qint64 line = row.line;
    qint64 pieceNumber = row.piece;
    if (!nextPiece(line, pieceNumber))
        return false;
    row = { line, pieceNumber, 0 };
    return true;
}

bool TLargeLogView::previousRow(TRow &row)
{
    if (row.row > 0) {
        --row.row;
        return true;
    }
    if (row.piece > 0) {
        --row.piece;
    } else if (row.line > 0) {
        --row.line;
        row.piece = pieceCount(row.line) - 1;
    } else {
        return false;
    }
    // Coming from below, a piece is entered at its last row, and which one that is shows only once
    // the piece is laid out at the current width.
    row.row = std::max(0, piece(row.line, row.piece).layout.lineCount() - 1);
    return true;
}

// A column where a row wraps belongs to the row that starts there: if row 0 holds columns 0 to 79,
// column 80 is in row 1. The text's end counts as the last row.
TLargeLogView::TRow TLargeLogView::rowOf(const TLogPos &pos)
{
    if (lineCount() == 0)
        return {};
    const QTextLayout &layout = piece(pos.line, pos.piece).layout;
    const QTextLine row = layout.lineForTextPosition(static_cast<int>(pos.column));
    return { pos.line, pos.piece, row.isValid() ? row.lineNumber() : std::max(0, layout.lineCount() - 1) };
}

// The place after the last character known so far, or the default position in an empty log. It
// moves while the log is being read, so it is asked for anew and not kept.
TLogPos TLargeLogView::endPos()
{
    const qint64 lines = lineCount();
    if (lines == 0)
        return {};
    const qint64 last = pieceCount(lines - 1) - 1;
    return { lines - 1, last, piece(lines - 1, last).text.size() };
}

// Takes the highlight over from the index as soon as it is known, and answers a jump that waited
// for it. Called after each growth until there is a result; from then on it returns at once.
void TLargeLogView::resolveHighlight()
{
    if (m_highlightResolved)
        return;
    const std::optional<TLogHighlight> found = m_log->Index().Highlight();
    if (!found) {
        // Only a complete index proves that there is no highlight. Until then the question stays
        // open and a waiting jump goes on waiting.
        if (m_log->Index().Complete()) {
            m_highlightResolved = true;
            if (m_jumpPending) {
                m_jumpPending = false;
                emit jumpFinished(false);
            }
        }
        return;
    }
    m_highlightResolved = true;
    THighlightPlace place;
    place.start = m_log->Reader().HighlightStart(*found);
    place.endLine = found->endLine;
    m_highlight = place;
    // The pieces it touches are laid out again, in red bold.
    for (auto it = m_pieces.begin(); it != m_pieces.end();) {
        const qint64 line = it->first.first;
        it = line >= place.start.line && line <= place.endLine ? m_pieces.erase(it) : std::next(it);
    }
    viewport()->update();
    if (m_jumpPending) {
        // Cleared before the call so that the jump is answered once. JumpToFirstError() comes back
        // into this function, where m_highlightResolved, already set, ends the recursion.
        m_jumpPending = false;
        JumpToFirstError();
    }
}

void TLargeLogView::onGrown()
{
    // Part of the key under which AccessibleText() keeps its text: the same pieces may now hold
    // more than before, and the piece numbers alone would not show it.
    ++m_linesGeneration;
    // The line that was still being read has grown: lay it out anew.
    const qint64 lines = lineCount();
    for (auto it = m_pieces.begin(); it != m_pieces.end();)
        it = it->first.first >= lines - 2 ? m_pieces.erase(it) : std::next(it);
    // After Select All during reading, the selection's end follows the log's end until the caret
    // is set in some other way.
    if (m_selectAll)
        m_caret = endPos();
    // Done reading once the window has taken in all of it, the highlight included.
    m_reading = !m_log->Index().Complete();
    resolveHighlight();
    updateScrollBar();
    viewport()->update();
    tellAssistiveTools();
    if (m_findPending && !Reading()) {
        // A search asked for while little was known goes round the whole log now.
        m_findPending = false;
        // The text and direction are those FindText() stored; the starting point is taken from the
        // selection as it stands now.
        startFind();
    }
}

void TLargeLogView::onShortened()
{
    ++m_linesGeneration;
    m_reading = false;
    // Cleared before endPos() is asked, because that measures the last piece through this cache
    // and could be given text from before the cut.
    m_pieces.clear();
    m_search.reset();
    const TLogPos end = endPos();
    const auto clamp = [&end](TLogPos &pos) {
        if (pos > end)
            pos = end;
    };
    clamp(m_caret);
    clamp(m_anchor);
    // The top line may be gone. The view then begins at the last line left, at its first piece,
    // since the old piece and row numbers belonged to another line.
    if (m_topLine >= lineCount()) {
        m_topLine = std::max<qint64>(0, lineCount() - 1);
        m_topPiece = 0;
        m_topRow = 0;
    }
    // A highlight whose last line was cut off is dropped as a whole.
    if (m_highlight && m_highlight->endLine >= lineCount())
        m_highlight.reset();
    updateScrollBar();
    viewport()->update();
    tellAssistiveTools();
    emit fileShortened();
}

// The bar counts pieces, not rows: the number of rows depends on the width and would need the
// whole log laid out. If the top line's first piece is number 120 and the view begins at its piece
// 2, the bar stands at 122.
void TLargeLogView::updateScrollBar()
{
    if (!m_log)
        return;
    const TLogLineIndex &index = m_log->Index();
    const qint64 pieces = index.PieceCount();
    const qint64 top = index.FirstPieceOf(m_topLine) + m_topPiece;
    // Setting the range or the value calls scrollContentsBy(), which would put the view back to
    // the first row of the piece. The flag keeps changes made here from being taken for the
    // user's.
    m_syncingScrollBar = true;
    QScrollBar *bar = verticalScrollBar();
    // The bar works in int and the index in qint64, so the range is clamped; an empty log gives 0
    // to 0.
    bar->setRange(0, static_cast<int>(std::clamp<qint64>(pieces - 1, 0, INT_MAX)));
    bar->setPageStep(std::max(1, rowsInView()));
    bar->setValue(static_cast<int>(std::min<qint64>(top, INT_MAX)));
    m_syncingScrollBar = false;
}

// An estimate from the font alone, which lays nothing out. Where whole rows matter, fullRowsFrom()
// measures them.
int TLargeLogView::rowsInView() const
{
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
}

qreal TLargeLogView::rowHeight(const TRow &row)
{
    const QTextLine textRow = piece(row.line, row.piece).layout.lineAt(row.row);
    return textRow.isValid() ? textRow.height() : fontMetrics().lineSpacing();
}

// Only the top margin is taken off: rows start below it and may reach down to the viewport's lower
// edge.
qreal TLargeLogView::roomForRows() const
{
    return viewport()->height() - margin;
}

// The rows from the top one down with the y at which each is painted, the last one included even
// if it shows only in part. In a viewport 110 high with rows of 16 the tops are 4, 20, 36, 52, 68,
// 84 and 100, seven rows, of which fullRowsFrom() counts six.
std::vector<std::pair<TLargeLogView::TRow, qreal>> TLargeLogView::rowsShown()
{
    std::vector<std::pair<TRow, qreal>> rows;
    if (lineCount() == 0)
        return rows;
    TRow row { m_topLine, m_topPiece, m_topRow };
    for (qreal y = margin;;) {
        rows.emplace_back(row, y);
        y += rowHeight(row);
        if (y >= viewport()->height() || !nextRow(row))
            break;
    }
    return rows;
}

int TLargeLogView::fullRowsFrom(TRow row)
{
    // Counted by their heights: a laid-out row is taller than the font's line spacing by a fraction of a pixel or
    // more, which adds up to whole rows over a tall view.
    const qreal room = roomForRows();
    qreal y = 0;
    int rows = 0;
    for (;;) {
        const qreal height = rowHeight(row);
        // The first row is counted even if it is taller than the room, so the result is at least 1
        // and a scroll by pages cannot stand still.
        if (rows > 0 && y + height > room)
            break;
        y += height;
        ++rows;
        if (!nextRow(row))
            break;
    }
    return rows;
}

// Called by the scroll area when its bar moves. The value is a piece number, turned back into a
// line and a piece in it; dragging the bar therefore lands on the first row of a piece.
void TLargeLogView::scrollContentsBy(int, int)
{
    if (m_syncingScrollBar || !m_log)
        return;
    qint64 inLine = 0;
    const qint64 line = m_log->Index().LineOfPiece(verticalScrollBar()->value(), inLine);
    if (line >= lineCount())
        return;
    m_topLine = line;
    m_topPiece = std::min(inLine, pieceCount(line) - 1);
    m_topRow = 0;
    viewport()->update();
    tellAssistiveTools();
}

// Puts a given row at the top. This is finer than the bar can tell, so the position is stored here
// and the bar only follows it.
void TLargeLogView::setTop(const TRow &row)
{
    m_topLine = row.line;
    m_topPiece = row.piece;
    m_topRow = row.row;
    updateScrollBar();
    viewport()->update();
    tellAssistiveTools();
}

// Scrolls by rows, up when negative, and leaves the caret alone.
void TLargeLogView::scrollRows(int rows)
{
    if (lineCount() == 0)
        return;
    TRow top { m_topLine, m_topPiece, m_topRow };
    for (; rows < 0; ++rows) {
        if (!previousRow(top))
            break;
    }
    // Down, but not past the point where the last row stands at the bottom.
    TRow probe = top;
    const int inView = fullRowsFrom(top);
    for (int i = 1; i < inView; ++i) {
        if (!nextRow(probe))
            break;
    }
    // The probe stands on the last row in full view and goes ahead of the top; when it can go no
    // further, the top stops too. With rows 0 to 99, ten in view and the top at 85, the probe
    // starts at 94 and makes five steps, so a scroll by ten ends with the top at 90.
    for (; rows > 0; --rows) {
        if (!nextRow(probe))
            break;
        nextRow(top);
    }
    setTop(top);
    // The steps above may have read from the file, and a read is where a shortened file comes to
    // light.
    m_log->CheckReads();
}

void TLargeLogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int width = viewport()->width() - 2 * margin;
    // A new width wraps the text anew, which makes the cached layouts and the row number at the
    // top meaningless. Caret, anchor and top piece do not depend on the width and stay. A change
    // of height alone keeps the layouts.
    if (width != m_layoutWidth) {
        m_layoutWidth = width;
        m_pieces.clear();
        m_topRow = 0;
    }
    updateScrollBar();
}

void TLargeLogView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (!m_log)
        return;
    if (m_layoutWidth <= 0)
        m_layoutWidth = viewport()->width() - 2 * margin;
    const qint64 lines = lineCount();
    const TLogPos selectionStart = std::min(m_caret, m_anchor);
    const TLogPos selectionEnd = std::max(m_caret, m_anchor);
    const QPalette &colours = palette();
    if (lines > 0) {
        qint64 line = m_topLine;
        qint64 pieceNumber = m_topPiece;
        TPiece *current = &piece(line, pieceNumber);
        const QTextLine topRow = current->layout.lineAt(std::min(m_topRow, current->layout.lineCount() - 1));
        // Pieces are drawn whole, so the first one starts above the view when its top row is not
        // its first. With the top at row 2 and rows of 16, y is 4 - 32 = -28 and row 2 lands on
        // the margin.
        qreal y = margin - (topRow.isValid() ? topRow.y() : 0);
        for (;;) {
            QList<QTextLayout::FormatRange> selection;
            const TLogPos pieceStart { line, pieceNumber, 0 };
            const TLogPos pieceEnd { line, pieceNumber, current->text.size() };
            if (selectionStart < selectionEnd && selectionStart <= pieceEnd && selectionEnd > pieceStart) {
                QTextLayout::FormatRange range;
                range.start = selectionStart > pieceStart ? static_cast<int>(selectionStart.column) : 0;
                const qsizetype end = selectionEnd < pieceEnd ? selectionEnd.column : current->text.size();
                range.length = static_cast<int>(end - range.start);
                range.format.setBackground(colours.brush(QPalette::Highlight));
                range.format.setForeground(colours.brush(QPalette::HighlightedText));
                selection.append(range);
            }
            current->layout.draw(&painter, QPointF(margin, y), selection);
            if (hasFocus() && m_caretShown && m_caret.line == line && m_caret.piece == pieceNumber)
                current->layout.drawCursor(&painter, QPointF(margin, y), static_cast<int>(m_caret.column), 1);
            y += current->height;
            if (y >= viewport()->height() || !nextPiece(line, pieceNumber))
                break;
            current = &piece(line, pieceNumber);
        }
    } else if (hasFocus() && m_caretShown) {
        // Without lines there is no layout to draw the caret, so it is drawn by hand in the top
        // left corner.
        painter.fillRect(QRect(margin, margin, 1, fontMetrics().height()), colours.text());
    }
    if (Reading()) {
        // The sign that the log is still being read, in the lower right corner.
        const qint64 size = std::max<qint64>(1, m_log->SizeWhenOpened());
        // Held at 99 while reading goes on, because a log still being written can pass the size it
        // had when opened: 120 MB read of a former 100 MB would give 120. The size is at least 1
        // so that the division holds for a file that was empty.
        const int percent = static_cast<int>(std::min<qint64>(99, m_log->IndexedBytes() * 100 / size));
        const QString sign = QStringLiteral("Reading the log... %1%").arg(percent);
        const QRect box = fontMetrics().boundingRect(sign).adjusted(-4, -2, 4, 2);
        QRect place(QPoint(0, 0), box.size());
        place.moveBottomRight(viewport()->rect().bottomRight() - QPoint(2, 2));
        painter.fillRect(place, colours.toolTipBase());
        painter.setPen(colours.color(QPalette::ToolTipText));
        painter.drawRect(place.adjusted(0, 0, -1, -1));
        painter.drawText(place, Qt::AlignCenter, sign);
    }
    m_log->CheckReads();
}

// Breaks stand only where one log line ends and the next begins; rows made by wrapping are joined,
// as are the pieces of one line.
QString TLargeLogView::VisibleText()
{
    const std::vector<std::pair<TRow, qreal>> rows = rowsShown();
    QString text;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TRow &row = rows[i].first;
        const TPiece &p = piece(row.line, row.piece);
        const QTextLine textRow = p.layout.lineAt(row.row);
        if (i > 0 && row.line != rows[i - 1].first.line)
            text += u'\n';
        text += p.text.mid(textRow.textStart(), textRow.textLength());
    }
    return text;
}

// Lays out the whole line, piece by piece, through the cache, so a very long line is costly and
// pushes other pieces out.
int TLargeLogView::RowCount(qint64 line)
{
    int rows = 0;
    for (qint64 k = 0; k < pieceCount(line); ++k)
        rows += piece(line, k).layout.lineCount();
    return rows;
}

QString TLargeLogView::HighlightedText()
{
    if (!m_highlight)
        return {};
    const std::optional<TLogHighlight> highlight = m_log->Index().Highlight();
    return highlight ? m_log->Reader().HighlightText(*highlight) : QString();
}

// The text from `from` up to but not including `to`, read piece by piece without laying anything
// out. The ends must be in order; otherwise the result is empty. When over the limit it is empty
// too, and `tooLarge` tells the two apart.
QString TLargeLogView::textBetween(const TLogPos &from, const TLogPos &to, qint64 limit, bool &tooLarge)
{
    tooLarge = false;
    if (!(from < to))
        return {};
    TLogReader &reader = m_log->Reader();
    // Judged by the bytes in the file: the text is about as large.
    const qint64 bytes = reader.LineStart(to.line) + (to.piece + 1) * LogPieceBytes - reader.LineStart(from.line)
        - from.piece * LogPieceBytes;
    // Decided before any text is read. The estimate counts the first and the last piece whole, so
    // a small selection in one piece counts as LogPieceBytes.
    if (bytes > limit) {
        tooLarge = true;
        return {};
    }
    QString text;
    for (qint64 line = from.line; line <= to.line; ++line) {
        if (line > from.line)
            text += u'\n';
        const qint64 pieces = reader.PieceCount(line);
        const qint64 firstPiece = line == from.line ? from.piece : 0;
        const qint64 lastPiece = line == to.line ? std::min(to.piece, pieces - 1) : pieces - 1;
        for (qint64 k = firstPiece; k <= lastPiece; ++k) {
            const QString pieceText = reader.PieceText(line, k);
            const qsizetype start = line == from.line && k == from.piece ? from.column : 0;
            const qsizetype end = line == to.line && k == to.piece ? to.column : pieceText.size();
            // A piece may come back shorter than the column where the selection starts, as when
            // the file was cut meanwhile; the length is then held at 0.
            text += QStringView(pieceText).mid(start, std::max<qsizetype>(0, end - start));
        }
    }
    m_log->CheckReads();
    return text;
}

// Under the same limit as Copy(), but without a message: a selection over it gives an empty text.
QString TLargeLogView::SelectedText()
{
    bool tooLarge = false;
    return textBetween(std::min(m_caret, m_anchor), std::max(m_caret, m_anchor), largestCopy, tooLarge);
}

void TLargeLogView::Copy()
{
    bool tooLarge = false;
    const QString text = textBetween(std::min(m_caret, m_anchor), std::max(m_caret, m_anchor), largestCopy, tooLarge);
    if (tooLarge) {
        Dialogs().Information(QStringLiteral("The selection is too large to copy: at most %1 MB can be copied at once.")
                                  .arg(largestCopy >> 20));
        return;
    }
    // With nothing selected the clipboard keeps what it holds.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// The caret goes to the end but the view does not scroll there, which is why this does not go
// through moveCaret().
void TLargeLogView::SelectAll()
{
    m_anchor = {};
    m_caret = endPos();
    // Select All takes in what the index still finds.
    m_selectAll = Reading();
    viewport()->update();
    tellAssistiveTools();
}

// The common last step of keyboard and mouse moves. Without `select` the anchor follows and the
// selection collapses. m_wantedX is left to the callers, since only they know whether the move was
// vertical.
void TLargeLogView::moveCaret(const TLogPos &pos, bool select)
{
    m_selectAll = false;
    m_caret = pos;
    if (!select)
        m_anchor = pos;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    tellAssistiveTools();
}

// Takes places beyond the log and brings them back to its end. The anchor may lie after the caret;
// users of the selection order the two themselves.
void TLargeLogView::SetSelection(TLogPos anchor, TLogPos caret)
{
    const TLogPos end = endPos();
    m_selectAll = false;
    m_wantedX = -1;
    m_anchor = std::min(anchor, end);
    m_caret = std::min(caret, end);
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    tellAssistiveTools();
}

void TLargeLogView::ShowPos(const TLogPos &pos)
{
    ensureVisible(std::min(pos, endPos()));
}

// Scrolls as little as needed: not at all for a row in full view, to the top for one above, to the
// bottom for one below.
void TLargeLogView::ensureVisible(const TLogPos &pos)
{
    if (lineCount() == 0)
        return;
    const TRow caret = rowOf(pos);
    const TRow top { m_topLine, m_topPiece, m_topRow };
    const auto before = [](const TRow &a, const TRow &b) {
        return std::tie(a.line, a.piece, a.row) < std::tie(b.line, b.piece, b.row);
    };
    if (before(caret, top)) {
        setTop(caret);
        return;
    }
    // Below the last row in full view: scroll so that the caret's row is the last. Measured in pixels, as the rows
    // are painted.
    const qreal room = roomForRows();
    TRow probe = top;
    qreal bottom = rowHeight(probe);
    // Adds up heights from the top row towards the wanted one and gives up once the room is used,
    // so a place a million lines away costs one screen of layouts.
    while (before(probe, caret)) {
        if (!nextRow(probe))
            return;
        bottom += rowHeight(probe);
        if (bottom > room)
            break;
    }
    if (bottom <= room)
        return;
    TRow newTop = caret;
    qreal height = rowHeight(caret);
    // Built upwards from the wanted row for the same reason. With room for 106 pixels and rows of
    // 16, five rows fit above it (96) and a sixth would make 112, so it becomes the sixth and last
    // row in view.
    for (TRow above = caret; previousRow(above);) {
        height += rowHeight(above);
        if (height > room)
            break;
        newTop = above;
    }
    setTop(newTop);
}

// In viewport coordinates, and empty when the place is not in a row that shows.
QRect TLargeLogView::CharacterRect(const TLogPos &pos)
{
    if (lineCount() == 0)
        return {};
    const TRow wanted = rowOf(pos);
    for (const auto &[row, y] : rowsShown()) {
        if (row.line == wanted.line && row.piece == wanted.piece && row.row == wanted.row) {
            const QTextLayout &layout = piece(row.line, row.piece).layout;
            const QTextLine textRow = layout.lineAt(row.row);
            if (!textRow.isValid())
                return {};
            const int column = static_cast<int>(pos.column);
            const qreal left = textRow.cursorToX(column);
            const int end = textRow.textStart() + textRow.textLength();
            const qreal right = column < end ? textRow.cursorToX(layout.nextCursorPosition(column)) : left + 1;
            // In right-to-left text the next cursor position lies to the left, so the edges are
            // ordered and the width made positive. At a row's end there is no character and the
            // box is one pixel wide.
            return QRectF(
                margin + std::min(left, right), y, std::max<qreal>(1, std::abs(right - left)), textRow.height())
                .toAlignedRect();
        }
    }
    return {};
}

// Measured from the text's left edge, without the margin, as posInRow() expects it.
qreal TLargeLogView::caretX(const TLogPos &pos)
{
    const QTextLayout &layout = piece(pos.line, pos.piece).layout;
    const QTextLine row = layout.lineForTextPosition(static_cast<int>(pos.column));
    return row.isValid() ? row.cursorToX(static_cast<int>(pos.column)) : 0;
}

TLogPos TLargeLogView::posInRow(const TRow &row, qreal x)
{
    const QTextLayout &layout = piece(row.line, row.piece).layout;
    const QTextLine textRow = layout.lineAt(row.row);
    if (!textRow.isValid())
        return { row.line, row.piece, 0 };
    return { row.line, row.piece, textRow.xToCursor(x) };
}

// The text place nearest to a point in the viewport, which may lie outside it during a drag. Above
// the rows it is taken from the top row, below the last row it is the log's end. For y = 40 and
// rows of 16, 36 pixels below the margin fall into the third row, 32 to 48.
TLogPos TLargeLogView::posAt(const QPoint &point)
{
    if (lineCount() == 0)
        return {};
    TRow row { m_topLine, m_topPiece, m_topRow };
    const qreal wanted = point.y() - margin;
    qreal y = 0;
    if (wanted < 0)
        return posInRow(row, point.x() - margin);
    for (;;) {
        const QTextLine textRow = piece(row.line, row.piece).layout.lineAt(row.row);
        const qreal height = textRow.isValid() ? textRow.height() : fontMetrics().lineSpacing();
        if (wanted < y + height)
            break;
        y += height;
        if (!nextRow(row))
            return endPos();
    }
    return posInRow(row, point.x() - margin);
}

// Layouts know only their own piece, so its borders are crossed by hand: rightwards from its end
// to column 0 of the next piece, leftwards from column 0 to the end of the one before. Moves by
// word stop at these borders as well. At either end of the log the place is returned unchanged.
TLogPos TLargeLogView::moveHorizontally(TLogPos pos, bool right, bool word)
{
    const QTextLayout &layout = piece(pos.line, pos.piece).layout;
    const int column = static_cast<int>(pos.column);
    const QTextLayout::CursorMode mode = word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    if (right) {
        if (column < layout.text().size())
            return { pos.line, pos.piece, layout.nextCursorPosition(column, mode) };
        qint64 line = pos.line;
        qint64 pieceNumber = pos.piece;
        if (!nextPiece(line, pieceNumber))
            return pos;
        return { line, pieceNumber, 0 };
    }
    if (column > 0)
        return { pos.line, pos.piece, layout.previousCursorPosition(column, mode) };
    if (pos.piece > 0)
        return { pos.line, pos.piece - 1, piece(pos.line, pos.piece - 1).text.size() };
    if (pos.line > 0) {
        const qint64 last = pieceCount(pos.line - 1) - 1;
        return { pos.line - 1, last, piece(pos.line - 1, last).text.size() };
    }
    return pos;
}

TLogPos TLargeLogView::moveVertically(TLogPos pos, int rows)
{
    // The x at which a run of vertical moves began; negative means none. A caret at x = 200 that
    // passes a row only 50 wide returns to 200 in the next long one. Any other move has to reset
    // it to -1.
    if (m_wantedX < 0)
        m_wantedX = caretX(pos);
    TRow row = rowOf(pos);
    bool moved = false;
    // The step stands before the `||` on purpose: the other way round it would be skipped after
    // the first success.
    for (; rows < 0; ++rows)
        moved = previousRow(row) || moved;
    for (; rows > 0; --rows)
        moved = nextRow(row) || moved;
    // At the first or last row the caret stays where it is, instead of being placed anew from the
    // wanted x.
    if (!moved)
        return pos;
    return posInRow(row, m_wantedX);
}

void TLargeLogView::keyPressEvent(QKeyEvent *event)
{
    if (!m_log || lineCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    const bool select = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // One row less than fits, so that a row of the old page stays in view: six full rows give a
    // page of five.
    const int page = std::max(1, fullRowsFrom({ m_topLine, m_topPiece, m_topRow }) - 1);
    TLogPos pos = m_caret;
    bool vertical = false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Without Shift, Left and Right first collapse a selection to its nearer edge and do not
        // step beyond it.
        if (!select && m_caret != m_anchor && !control)
            pos = event->key() == Qt::Key_Left ? std::min(m_caret, m_anchor) : std::max(m_caret, m_anchor);
        else
            pos = moveHorizontally(pos, event->key() == Qt::Key_Right, control);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With Ctrl the view scrolls and the caret stays, so this returns before moveCaret(),
        // which would scroll back to it.
        if (control) {
            scrollRows(event->key() == Qt::Key_Up ? -1 : 1);
            return;
        }
        pos = moveVertically(pos, event->key() == Qt::Key_Up ? -1 : 1);
        vertical = true;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // View and caret move by the same number of rows, so the caret keeps its height in the
        // window until an end of the log is reached.
        scrollRows(event->key() == Qt::Key_PageUp ? -page : page);
        pos = moveVertically(pos, event->key() == Qt::Key_PageUp ? -page : page);
        vertical = true;
        break;
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (control) {
            pos = event->key() == Qt::Key_Home ? TLogPos {} : endPos();
            break;
        }
        const TRow row = rowOf(pos);
        const QTextLine textRow = piece(row.line, row.piece).layout.lineAt(row.row);
        if (!textRow.isValid())
            break;
        int column = textRow.textStart();
        if (event->key() == Qt::Key_End) {
            column += textRow.textLength();
            // The row's end before a wrap is before its trailing blank, as in the box.
            const QString &text = piece(row.line, row.piece).text;
            // A row "foo bar " wrapped before "baz" ends at column 8, which rowOf() counts to the
            // next row; 7 keeps the caret on this one. At the end of the piece's text nothing is
            // taken off.
            if (column < text.size() && column > textRow.textStart() && text.at(column - 1).isSpace())
                --column;
        }
        pos = { row.line, row.piece, column };
        break;
    }
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (!vertical)
        m_wantedX = -1;
    moveCaret(pos, select);
    m_log->CheckReads();
}

void TLargeLogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_log) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    m_wantedX = -1;
    // With Shift the anchor stays and the selection reaches to the click; otherwise both start
    // here and a drag extends from it.
    moveCaret(posAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TLargeLogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_dragPoint = event->position().toPoint();
    // Held above or below the view: it scrolls on while the button is down.
    if (!viewport()->rect().contains(m_dragPoint)) {
        // Not restarted while it runs: a pointer that keeps moving would put off the next tick
        // again and again.
        if (!m_dragScroll.isActive())
            m_dragScroll.start(50, this);
    } else {
        m_dragScroll.stop();
    }
    moveCaret(posAt(m_dragPoint), true);
}

void TLargeLogView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_dragScroll.stop();
    }
}

void TLargeLogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || lineCount() == 0)
        return;
    const TLogPos at = posAt(event->position().toPoint());
    const QString &text = piece(at.line, at.piece).text;
    // The word under the pointer.
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(static_cast<int>(at.column));
    // At the start of a word the step back would reach what lies before it, so the column itself
    // is taken. In "image too large" columns 6 and 8 both give start 6 and, one boundary on, end
    // 9.
    qsizetype start = words.isAtBoundary() && words.boundaryReasons() & QTextBoundaryFinder::StartOfItem
        ? at.column
        : words.toPreviousBoundary();
    qsizetype end = words.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = text.size();
    m_anchor = { at.line, at.piece, start };
    m_caret = { at.line, at.piece, end };
    m_selectAll = false;
    viewport()->update();
    tellAssistiveTools();
}

void TLargeLogView::wheelEvent(QWheelEvent *event)
{
    // A notch is 120; a touchpad sends less at a time, which adds up.
    m_wheelRest += event->angleDelta().y();
    // Three messages of 50 make 150: one step, and 30 stay for later. The division rounds towards
    // zero, so scrolling the other way adds up alike.
    const int steps = m_wheelRest / 120;
    m_wheelRest -= steps * 120;
    if (steps != 0)
        scrollRows(-steps * QApplication::wheelScrollLines());
    event->accept();
}

void TLargeLogView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TLargeLogView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

// Shows the caret at once and starts the interval over, so that it does not vanish just as it
// moves. The flash time covers both phases, hence half of it; a time of 0 means a steady caret.
void TLargeLogView::restartBlink()
{
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0 && hasFocus())
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void TLargeLogView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update();
    } else if (event->timerId() == m_dragScroll.timerId()) {
        scrollRows(m_dragPoint.y() < 0 ? -1 : 1);
        // After the scroll other text lies under the same point, so the selection has to be
        // extended even though the mouse stands still.
        moveCaret(posAt(m_dragPoint), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TLargeLogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("&Copy"), this, &TLargeLogView::Copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(m_caret != m_anchor);
    QAction *all = menu.addAction(QStringLiteral("Select All"), this, &TLargeLogView::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

// Answers through jumpFinished(): at once when the highlight is known or the whole log is read,
// otherwise later, when resolveHighlight() finds it or the index ends without one.
void TLargeLogView::JumpToFirstError()
{
    resolveHighlight();
    if (!m_highlight) {
        if (Reading()) {
            m_jumpPending = true;
            return;
        }
        emit jumpFinished(false);
        return;
    }
    m_wantedX = -1;
    m_selectAll = false;
    m_caret = m_anchor = m_highlight->start;
    // Set as the top row, not merely brought into view, so that what follows the error shows below
    // it.
    setTop(rowOf(m_caret));
    restartBlink();
    tellAssistiveTools();
    emit jumpFinished(true);
}

void TLargeLogView::FindText(const QString &text, bool backward)
{
    // A new search replaces one that is running or waiting; its result is no longer wanted.
    m_search.reset();
    m_pendingFind = text;
    m_pendingBackward = backward;
    m_findPending = false;
    startFind();
}

void TLargeLogView::startFind()
{
    if (m_pendingFind.isEmpty()) {
        emit findFinished(false);
        return;
    }
    // Forward from the selection's end and backward from its start, so that repeating a search
    // moves on from the match it has just selected.
    const TLogPos from = m_pendingBackward ? std::min(m_caret, m_anchor) : std::max(m_caret, m_anchor);
    m_search = std::make_unique<TLogSearchJob>(m_log->File(), m_log->Index(), m_pendingFind, from, m_pendingBackward);
    // The job works on its own thread; the queued connection has the result taken up on the
    // window's thread.
    connect(m_search.get(), &QThread::finished, this, &TLargeLogView::finishFind, Qt::QueuedConnection);
    m_search->start();
}

void TLargeLogView::finishFind()
{
    // A finish already queued by a search since replaced can still arrive. There is then no search
    // or one still running, and its result must not be asked for yet.
    if (!m_search || !m_search->isFinished())
        return;
    const std::optional<TLogMatch> match = m_search->Match();
    m_search.reset();
    if (!match) {
        // Not in what is known yet: the rest of the log may hold it.
        if (Reading()) {
            m_findPending = true;
            return;
        }
        emit findFinished(false);
        return;
    }
    m_selectAll = false;
    m_wantedX = -1;
    m_anchor = match->start;
    m_caret = match->end;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    tellAssistiveTools();
    emit findFinished(true);
}

// The part of the log that assistive tools see: the pieces in view, stretched to the caret when it
// is near. It is built again only when its ends or the lines have changed.
const TLogTextWindow &TLargeLogView::AccessibleText()
{
    if (lineCount() == 0) {
        m_accessibleText = TLogTextWindow();
        return *m_accessibleText;
    }
    // The pieces of the rows that show, if only in part.
    const TRow last = rowsShown().back().first;
    const TLogLineIndex &index = m_log->Index();
    const auto number = [&index](qint64 line, qint64 piece) { return index.FirstPieceOf(line) + piece; };
    std::pair<qint64, qint64> first { m_topLine, m_topPiece };
    std::pair<qint64, qint64> end { last.line, last.piece };
    // Pieces are numbered through the whole log to measure the distance. With pieces 1000 to 1020
    // in view, a caret in 900 is 100 away and the text starts there; one in 500 is left out, since
    // all between would have to be read.
    const qint64 caret = number(m_caret.line, m_caret.piece);
    const qint64 firstNumber = number(first.first, first.second);
    const qint64 endNumber = number(end.first, end.second);
    if (caret < firstNumber && firstNumber - caret <= caretNearPieces)
        first = { m_caret.line, m_caret.piece };
    if (caret > endNumber && caret - endNumber <= caretNearPieces)
        end = { m_caret.line, m_caret.piece };

    const auto key = std::make_tuple(first.first, first.second, end.first, end.second, m_linesGeneration);
    if (m_accessibleText && key == m_accessibleKey)
        return *m_accessibleText;
    TLogTextWindow text;
    qint64 line = first.first;
    qint64 pieceNumber = first.second;
    for (;;) {
        text.Append(line, pieceNumber, m_log->Reader().PieceText(line, pieceNumber));
        if (std::make_pair(line, pieceNumber) >= end || !nextPiece(line, pieceNumber))
            break;
    }
    m_accessibleText = std::move(text);
    m_accessibleKey = key;
    return *m_accessibleText;
}

void TLargeLogView::tellAssistiveTools()
{
    // Building the text reads from the file, so it is done only while some tool listens.
    if (!m_log || !QAccessible::isActive())
        return;
    const TLogTextWindow &text = AccessibleText();
    const int cursor = text.Holds(m_caret) ? text.OffsetOf(m_caret) : -1;
    const int selectionStart = text.OffsetOf(std::min(m_caret, m_anchor));
    const int selectionEnd = text.OffsetOf(std::max(m_caret, m_anchor));
    const auto offsets = std::make_tuple(cursor, selectionStart, selectionEnd);
    // AccessibleText() has just renewed m_accessibleKey, so it must be called before this
    // comparison. Callers may report after every change: if neither text nor offsets differ from
    // what was last told, nothing is sent.
    const bool textChanged = m_accessibleKey != m_toldText;
    if (offsets == m_toldOffsets && !textChanged)
        return;
    m_toldOffsets = offsets;
    m_toldText = m_accessibleKey;
    // Told before the selection and the caret, whose offsets count in the new text. An offset of
    // -1 stands for a caret outside it.
    if (textChanged) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
    if (selectionStart != selectionEnd) {
        QAccessibleTextSelectionEvent selected(this, selectionStart, selectionEnd);
        QAccessible::updateAccessibility(&selected);
    }
    QAccessibleTextCursorEvent moved(this, cursor);
    QAccessible::updateAccessibility(&moved);
}
