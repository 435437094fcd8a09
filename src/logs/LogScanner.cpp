#include "logs/LogScanner.h"

#include "platform/TextScan.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr char marker[] = "error: ";
constexpr int markerSize = 7;

char foldAsciiLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

/// The first place in [first, last) where the whole marker stands, or `last`.
const char *findMarker(const char *first, const char *last)
{
    if (last - first < markerSize)
        return last;
    // The colon is the rarest byte of the marker in a log: look for it, then at what stands around it.
    const char *from = first + (markerSize - 2);
    while (from < last - 1) {
        const void *found = std::memchr(from, ':', static_cast<size_t>(last - 1 - from));
        if (!found)
            return last;
        const char *colon = static_cast<const char *>(found);
        if (colon[1] == ' ') {
            const char *start = colon - (markerSize - 2);
            bool match = true;
            for (int i = 0; i < markerSize - 2 && match; ++i)
                match = foldAsciiLetter(start[i]) == marker[i];
            if (match)
                return start;
        }
        from = colon + 1;
    }
    return last;
}

} // namespace

bool TLogScanner::Feed(QByteArrayView bytes)
{
    if (m_ended || m_finished)
        return false;
    const char *nul = FindNul(bytes.data(), bytes.data() + bytes.size());
    if (nul != bytes.data() + bytes.size()) {
        bytes = bytes.first(nul - bytes.data());
        m_ended = true;
    }
    const char *b = bytes.data();
    const qsizetype n = bytes.size();
    const qint64 base = m_pos;
    if (m_marker < 0)
        searchMarker(b, b + n, base);

    qsizetype i = 0;
    if (m_pendingCr && n > 0) {
        m_pendingCr = false;
        if (b[0] == '\n') {
            i = 1;
            m_lineStart = base + 1;
        }
    }
    while (i < n) {
        bool nonAscii = false;
        const char *brk = FindLineBreak(b + i, b + n, nonAscii);
        if (brk == b + n)
            break;
        const qsizetype at = brk - b;
        closeLine(base + at);
        if (*brk == '\r' && at + 1 == n) {
            // Whether a LF follows shows only in the next bytes.
            i = n;
            m_pendingCr = true;
        } else {
            i = *brk == '\r' && b[at + 1] == '\n' ? at + 2 : at + 1;
        }
        m_lineStart = base + i;
    }
    m_pos = base + n;
    return !m_ended;
}

void TLogScanner::searchMarker(const char *first, const char *last, qint64 offset)
{
    // A marker that begins in the previous bytes and ends in these.
    if (m_tailSize > 0) {
        char joined[2 * markerSize];
        std::copy(m_tail, m_tail + m_tailSize, joined);
        const qsizetype head = std::min<qsizetype>(markerSize - 1, last - first);
        std::copy(first, first + head, joined + m_tailSize);
        const char *end = joined + m_tailSize + head;
        const char *found = findMarker(joined, end);
        if (found != end && found - joined < m_tailSize) {
            m_marker = offset - m_tailSize + (found - joined);
            return;
        }
    }
    const char *found = findMarker(first, last);
    if (found != last) {
        m_marker = offset + (found - first);
        return;
    }
    // Keep the last bytes for the next piece: those of this piece, topped up from the tail when it is short.
    const qsizetype size = last - first;
    if (size >= markerSize - 1) {
        std::copy(last - (markerSize - 1), last, m_tail);
        m_tailSize = markerSize - 1;
    } else {
        const int keep = std::min<int>(m_tailSize, markerSize - 1 - static_cast<int>(size));
        std::memmove(m_tail, m_tail + (m_tailSize - keep), static_cast<size_t>(keep));
        std::copy(first, last, m_tail + keep);
        m_tailSize = keep + static_cast<int>(size);
    }
}

void TLogScanner::closeLine(qint64 end)
{
    m_batch.lines.push_back({ m_lineStart, end });
    if (m_marker >= 0 && m_markerLine < 0 && m_marker < end) {
        m_markerLine = m_line;
    } else if (m_markerLine >= 0 && !m_settled && end == m_lineStart) {
        // An empty line after the marker's: the line before it ends in CR LF CR LF. The first such place ends
        // the marker's paragraph, the second the highlight.
        if (m_firstEmpty < 0)
            m_firstEmpty = m_line;
        else
            settle(m_line - 1);
    }
    ++m_line;
}

void TLogScanner::settle(qint64 endLine)
{
    m_settled = true;
    m_highlight = TLogHighlight { m_markerLine, m_marker, endLine };
    m_batch.highlight = m_highlight;
}

void TLogScanner::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_ended = true;
    if (m_pos > m_lineStart) {
        closeLine(m_pos);
        m_lineStart = m_pos;
    }
    if (m_markerLine >= 0 && !m_settled) {
        const qint64 last = m_line - 1;
        // The one empty line after the marker's paragraph ends the text: the second search finds that same place
        // again, so the highlight ends with the marker's paragraph. Otherwise it runs to the end of the text.
        settle(m_firstEmpty == last ? last - 1 : last);
    }
}

TLogLineIndex::TBatch TLogScanner::TakeBatch()
{
    m_batch.scanned = m_pos;
    m_batch.nextStart = m_lineStart;
    m_batch.openStart = !m_finished && m_pos > m_lineStart ? m_lineStart : -1;
    m_batch.complete = m_finished;
    TLogLineIndex::TBatch batch = std::move(m_batch);
    m_batch = {};
    return batch;
}
