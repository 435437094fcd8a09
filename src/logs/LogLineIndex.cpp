/*
 * Stores where each line of a log starts and converts between lines, byte offsets and display
 * pieces. Add appends a scan's results in file order and Truncate cuts them back; the queries
 * answer from the same state under one mutex. Closed lines are numbered from 0 to m_closed - 1,
 * and a line still being read has the number m_closed and lives only in m_openStart. Long lines
 * are also listed in line order with running totals, so piece numbers are found by binary search.
 * The private helpers do not lock: they need m_mutex held already, and as it is not recursive,
 * calling a public method from inside another would deadlock.
 */
#include "logs/LogLineIndex.h"

#include "platform/LargeMemory.h"

#include <QMutexLocker>

#include <algorithm>
#include <limits>
#include <utility>

// As many 32-bit offsets as fit one allocation. push_back does not check this bound, so Add has to
// keep to it.
const size_t TLogLineIndex::blockLines = LargeMemoryUnit / sizeof(quint32);

TLogLineIndex::TOffsets::TOffsets()
    : m_data(static_cast<quint32 *>(AllocateLarge(LargeMemoryUnit)))
{
}

TLogLineIndex::TOffsets::~TOffsets()
{
    if (m_data)
        FreeLarge(m_data, LargeMemoryUnit);
}

// Takes over the allocation and leaves the source null, so that only one destructor frees it.
TLogLineIndex::TOffsets::TOffsets(TOffsets &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

TLogLineIndex::TOffsets &TLogLineIndex::TOffsets::operator=(TOffsets &&other) noexcept
{
    if (this != &other) {
        if (m_data)
            FreeLarge(m_data, LargeMemoryUnit);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

qint64 LogPiecesOfLength(qint64 length)
{
    // An empty line still takes one piece. 8192 bytes make one piece, 8193 make two.
    return length <= LogPieceBytes ? 1 : (length + LogPieceBytes - 1) / LogPieceBytes;
}

void TLogLineIndex::Add(const TBatch &batch)
{
    const QMutexLocker lock(&m_mutex);
    for (const auto &[at, length] : batch.longLines) {
        // A running total: a line of 20000 bytes has 3 pieces, so the next long line's extraBefore
        // is 2 higher. This loop has to run before m_closed grows below, since `at` counts from
        // the batch's first line.
        const qint64 extra = m_longLines.empty()
            ? 0
            : m_longLines.back().extraBefore + LogPiecesOfLength(m_longLines.back().length) - 1;
        m_longLines.push_back({ m_closed + static_cast<qint64>(at), length, extra });
    }
    // A block at a time: as many starts as it has room for and lie within 32 bits of its base.
    const std::vector<qint64> &starts = batch.starts;
    for (size_t i = 0; i < starts.size();) {
        // A new block takes its first start as base, so at least one start always fits and the
        // loop moves on.
        if (m_blocks.empty() || m_blocks.back().offsets.size() == blockLines
            || starts[i] - m_blocks.back().base > std::numeric_limits<quint32>::max()) {
            TBlock block;
            block.firstLine = m_closed;
            block.base = starts[i];
            m_blocks.push_back(std::move(block));
        }
        TBlock &block = m_blocks.back();
        size_t take = std::min(blockLines - block.offsets.size(), starts.size() - i);
        const qint64 limit = block.base + std::numeric_limits<quint32>::max();
        // Starts ascend, so checking the last one is enough, and the search runs only when it lies
        // too far. A start exactly at the limit still fits: its distance is the largest quint32.
        if (starts[i + take - 1] > limit)
            take = static_cast<size_t>(
                std::upper_bound(starts.begin() + i, starts.begin() + i + take, limit) - (starts.begin() + i));
        for (size_t k = i; k < i + take; ++k)
            block.offsets.push_back(static_cast<quint32>(starts[k] - block.base));
        m_closed += static_cast<qint64>(take);
        i += take;
    }
    // Replaced, not merged: an open line is not in the blocks yet, and its start arrives among
    // `starts` once it is closed.
    m_openStart = batch.openStart;
    m_nextStart = batch.nextStart;
    m_scanned = batch.scanned;
    m_complete = batch.complete;
    // A batch without a highlight leaves the one already known in place.
    if (batch.highlight)
        m_highlight = batch.highlight;
}

qint64 TLogLineIndex::startOf(qint64 line) const
{
    // Blocks are full but where a distance outgrew 32 bits: find the block by its first line.
    auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), line,
        [](qint64 value, const TBlock &candidate) { return value < candidate.firstLine; });
    --block;
    return block->base + block->offsets[static_cast<size_t>(line - block->firstLine)];
}

qint64 TLogLineIndex::LineCount() const
{
    const QMutexLocker lock(&m_mutex);
    return m_closed + (m_openStart >= 0 ? 1 : 0);
}

void TLogLineIndex::LineRange(qint64 line, qint64 &start, qint64 &end) const
{
    const QMutexLocker lock(&m_mutex);
    // Numbers past the last closed line all get the open line's range, or one beginning at
    // m_nextStart when no line is open.
    if (line >= m_closed) {
        start = m_openStart >= 0 ? m_openStart : m_nextStart;
        end = std::max(start, m_scanned);
        return;
    }
    start = startOf(line);
    // The next line's start is this line's end, break included; the last closed line has no
    // successor in the blocks, so m_nextStart serves.
    end = line + 1 < m_closed ? startOf(line + 1) : m_nextStart;
}

qint64 TLogLineIndex::LongLineLength(qint64 line) const
{
    const QMutexLocker lock(&m_mutex);
    if (line >= m_closed) {
        const qint64 length = openLineLength();
        return length > LogPieceBytes ? length : -1;
    }
    const auto found = std::lower_bound(m_longLines.begin(), m_longLines.end(), line,
        [](const TLongLine &candidate, qint64 value) { return candidate.line < value; });
    return found != m_longLines.end() && found->line == line ? found->length : -1;
}

qint64 TLogLineIndex::LineAt(qint64 offset) const
{
    const QMutexLocker lock(&m_mutex);
    if (m_openStart >= 0 && offset >= m_openStart)
        return m_closed;
    if (m_closed == 0)
        return 0;
    // The last closed line that starts at or before the offset.
    qint64 low = 0;
    qint64 high = m_closed - 1;
    while (low < high) {
        // Rounded up so that `low = middle` always makes progress: with low 3 and high 4 the
        // middle is 4. Rounded down it would stay 3 and the loop could run forever.
        const qint64 middle = low + (high - low + 1) / 2;
        if (startOf(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

qint64 TLogLineIndex::NextLongLine(qint64 line) const
{
    const QMutexLocker lock(&m_mutex);
    const auto found = std::lower_bound(m_longLines.begin(), m_longLines.end(), line,
        [](const TLongLine &candidate, qint64 value) { return candidate.line < value; });
    if (found != m_longLines.end())
        return found->line;
    // The line still being read, once it has grown long.
    if (m_openStart >= 0 && line <= m_closed && openLineLength() > LogPieceBytes)
        return m_closed;
    return -1;
}

qint64 TLogLineIndex::PreviousLongLine(qint64 line) const
{
    const QMutexLocker lock(&m_mutex);
    const auto after = std::lower_bound(m_longLines.begin(), m_longLines.end(), line,
        [](const TLongLine &candidate, qint64 value) { return candidate.line < value; });
    return after == m_longLines.begin() ? -1 : (after - 1)->line;
}

bool TLogLineIndex::Complete() const
{
    const QMutexLocker lock(&m_mutex);
    return m_complete;
}

bool TLogLineIndex::Shortened() const
{
    const QMutexLocker lock(&m_mutex);
    return m_shortened;
}

qint64 TLogLineIndex::Scanned() const
{
    const QMutexLocker lock(&m_mutex);
    return m_scanned;
}

std::optional<TLogHighlight> TLogLineIndex::Highlight() const
{
    const QMutexLocker lock(&m_mutex);
    return m_highlight;
}

qint64 TLogLineIndex::openLineLength() const
{
    return m_openStart >= 0 ? std::max<qint64>(0, m_scanned - m_openStart) : 0;
}

qint64 TLogLineIndex::extraPiecesBefore(qint64 line) const
{
    // Long lines before `line`: their pieces beyond the first.
    const auto after = std::lower_bound(m_longLines.begin(), m_longLines.end(), line,
        [](const TLongLine &candidate, qint64 value) { return candidate.line < value; });
    if (after == m_longLines.begin())
        return 0;
    // The last long line's own total leaves out its own extra pieces, so they are added here.
    const TLongLine &last = *(after - 1);
    return last.extraBefore + LogPiecesOfLength(last.length) - 1;
}

qint64 TLogLineIndex::PieceCount() const
{
    const QMutexLocker lock(&m_mutex);
    qint64 count = m_closed + extraPiecesBefore(m_closed);
    // An open line counts for at least one piece, even before any of its bytes are read.
    if (m_openStart >= 0)
        count += LogPiecesOfLength(openLineLength());
    return count;
}

qint64 TLogLineIndex::FirstPieceOf(qint64 line) const
{
    const QMutexLocker lock(&m_mutex);
    return line + extraPiecesBefore(std::min(line, m_closed));
}

qint64 TLogLineIndex::LineOfPiece(qint64 piece, qint64 &pieceInLine) const
{
    const QMutexLocker lock(&m_mutex);
    // The last long line whose first piece is at or before `piece` decides; lines after it have one piece each.
    const auto after = std::upper_bound(m_longLines.begin(), m_longLines.end(), piece,
        [](qint64 value, const TLongLine &candidate) { return value < candidate.line + candidate.extraBefore; });
    if (after == m_longLines.begin()) {
        pieceInLine = std::max<qint64>(0, piece - m_closed);
        return std::min(piece, m_closed);
    }
    const TLongLine &longLine = *(after - 1);
    const qint64 first = longLine.line + longLine.extraBefore;
    const qint64 pieces = LogPiecesOfLength(longLine.length);
    if (piece < first + pieces) {
        pieceInLine = piece - first;
        return longLine.line;
    }
    const qint64 line = longLine.line + 1 + (piece - first - pieces);
    if (line >= m_closed) {
        // The line still being read: its pieces follow the closed lines'.
        pieceInLine = line - m_closed;
        return m_closed;
    }
    pieceInLine = 0;
    return line;
}

void TLogLineIndex::Truncate(qint64 size)
{
    const QMutexLocker lock(&m_mutex);
    m_shortened = true;
    m_complete = true;
    m_openStart = -1;
    // Keep the closed lines whose bytes, break included, end within the file as it is now.
    qint64 kept = m_closed;
    while (kept > 0) {
        const qint64 end = kept < m_closed ? startOf(kept) : m_nextStart;
        if (end <= size)
            break;
        --kept;
    }
    // Has to come before the blocks are cut, as startOf(kept) reads the first line to be dropped,
    // and before m_closed changes, as it is compared with the old count.
    m_nextStart = kept < m_closed ? startOf(kept) : m_nextStart;
    if (kept == 0)
        m_nextStart = 0;
    while (!m_blocks.empty() && m_blocks.back().firstLine >= kept)
        m_blocks.pop_back();
    // The last block left begins before `kept`, so at least one offset stays. Only the count
    // shrinks; the block keeps its whole allocation.
    if (!m_blocks.empty())
        m_blocks.back().offsets.resize(static_cast<size_t>(kept - m_blocks.back().firstLine));
    while (!m_longLines.empty() && m_longLines.back().line >= kept)
        m_longLines.pop_back();
    m_closed = kept;
    m_scanned = std::min(m_scanned, size);
    // A highlight that reaches into dropped lines goes as a whole; it is not shortened.
    if (m_highlight && m_highlight->endLine >= kept)
        m_highlight.reset();
}

qint64 TLogLineIndex::MemoryUsed() const
{
    const QMutexLocker lock(&m_mutex);
    qint64 bytes = static_cast<qint64>(m_blocks.capacity() * sizeof(TBlock));
    // Each block counts in full, however few offsets it holds.
    bytes += static_cast<qint64>(m_blocks.size() * LargeMemoryUnit);
    return bytes + static_cast<qint64>(m_longLines.capacity() * sizeof(TLongLine));
}
