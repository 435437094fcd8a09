/*
 * Finds a text in a log from a given place, forward or backward, ignoring case. A search first
 * finishes the line it starts in, then walks the other lines toward the end or the start, reading
 * long lines piece by piece and runs of short lines as one block. Byte offsets and decoded columns
 * both come back as a line, piece and column. The thread job runs the same search from its
 * starting place and, if that finds nothing, once more from the far end. A shared stop flag is
 * polled between steps, and a stopped search reports no match.
 */
#include "logs/LogSearch.h"

#include "platform/TextScan.h"

#include <algorithm>
#include <functional>

namespace {

// Short lines are read this many bytes at a time.
constexpr qint64 blockBytes = 4 << 20;

char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

/// Every place in `bytes` (plain ASCII) where `needle` (plain ASCII, folded) stands, ignoring the case of A-Z, in
/// order; `take` returns false to stop.
void forEachAsciiMatch(QByteArrayView bytes, const QByteArray &needle, const std::function<bool(qsizetype)> &take)
{
    // Equality and hash must fold alike: if 'E' and 'e' were equal but hashed apart, the searcher
    // would skip by a wrong distance and miss matches.
    const auto equal = [](char a, char b) { return foldAscii(a) == foldAscii(b); };
    const auto hash = [](char c) { return std::hash<char>()(foldAscii(c)); };
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end(), hash, equal);
    const char *pos = bytes.begin();
    for (;;) {
        const auto found = searcher(pos, bytes.end());
        if (found.first == bytes.end() || !take(found.first - bytes.begin()))
            return;
        // One byte on, not a whole needle, so that overlapping matches count: "aa" in "aaa" stands
        // at 0 and 1, and a backward search needs the 1.
        pos = found.first + 1;
    }
}

class TSearch
{
public:
    // The reader, the index and the stop flag are held by reference and must outlive the search.
    // The conversion to Latin-1 can lose characters, so the folded needle is used only when the
    // needle is plain ASCII.
    TSearch(TLogReader &reader, const TLogLineIndex &index, const QString &needle, const std::atomic_bool &stop)
        : m_reader(reader)
        , m_index(index)
        , m_needle(needle)
        , m_ascii(isAscii(needle))
        , m_folded(needle.toLatin1().toLower())
        , m_stop(stop)
    {
    }

    std::optional<TLogMatch> Forward(TLogPos from)
    {
        const qint64 lines = m_index.LineCount();
        qint64 line = from.line;
        // The starting line goes through inLine even when it is short, because a block search
        // takes whole lines and knows no starting column.
        if (line < lines) {
            if (auto match = inLine(line, from.piece, from.column, false))
                return match;
            ++line;
        }
        while (line < lines && !m_stop) {
            if (m_index.LongLineLength(line) >= 0) {
                if (auto match = inLine(line, 0, 0, false))
                    return match;
                ++line;
                continue;
            }
            // The block reaches at least one line past `line`, so the loop moves on each time.
            const qint64 end = blockEnd(line, lines);
            if (auto match = inBlock(line, end, false))
                return match;
            line = end;
        }
        return std::nullopt;
    }

    std::optional<TLogMatch> Backward(TLogPos from)
    {
        const qint64 lines = m_index.LineCount();
        // From here on `line` is the first line already dealt with, and the loop looks at those
        // before it. A start at the line count, as when going round the end, skips the starting
        // line and takes in the whole log.
        qint64 line = std::min(from.line, lines);
        if (line < lines) {
            if (auto match = inLine(line, from.piece, from.column, true))
                return match;
        }
        while (line > 0 && !m_stop) {
            if (m_index.LongLineLength(line - 1) >= 0) {
                if (auto match = inLine(line - 1, m_reader.PieceCount(line - 1) - 1, -1, true))
                    return match;
                --line;
                continue;
            }
            const qint64 begin = blockBegin(line);
            if (auto match = inBlock(begin, line, true))
                return match;
            line = begin;
        }
        return std::nullopt;
    }

private:
    /// The end of a block of short lines that begins at `line`: a few megabytes on, or the next long line.
    qint64 blockEnd(qint64 line, qint64 lines) const
    {
        qint64 start = 0;
        qint64 end = 0;
        m_index.LineRange(line, start, end);
        // At least one line, even when the line at that offset is still `line` itself.
        qint64 last = std::max(line + 1, m_index.LineAt(start + blockBytes));
        const qint64 nextLong = m_index.NextLongLine(line);
        if (nextLong >= 0)
            last = std::min(last, nextLong);
        return std::min(last, lines);
    }

    qint64 blockBegin(qint64 line) const
    {
        qint64 start = 0;
        qint64 end = 0;
        m_index.LineRange(line - 1, start, end);
        qint64 first = std::min(line - 1, m_index.LineAt(std::max<qint64>(0, end - blockBytes)) + 1);
        const qint64 previousLong = m_index.PreviousLongLine(line);
        if (previousLong >= 0)
            first = std::max(first, previousLong + 1);
        return std::max<qint64>(0, first);
    }

    /// A match in line `line` from piece `piece`, column `column` on (backward: starting before it; a column of -1
    /// stands for the end of the piece), piece by piece. A match may run on into the next piece.
    std::optional<TLogMatch> inLine(qint64 line, qint64 piece, qint64 column, bool backward)
    {
        const qint64 pieces = m_reader.PieceCount(line);
        // A match that starts in one piece needs at most this many characters of the next: 4 for a
        // needle of 5. A match that starts within the borrowed characters belongs to the next
        // piece.
        const qsizetype overlap = m_needle.size() - 1;
        const auto textWithOverlap = [&](qint64 k, qsizetype &ownSize) {
            QString text = m_reader.PieceText(line, k);
            ownSize = text.size();
            if (k + 1 < pieces && overlap > 0)
                text += m_reader.PieceText(line, k + 1).left(overlap);
            return text;
        };
        for (qint64 k = piece; k >= 0 && k < pieces && !m_stop; k += backward ? -1 : 1) {
            qsizetype ownSize = 0;
            const QString text = textWithOverlap(k, ownSize);
            qsizetype at = -1;
            if (backward) {
                // The last allowed start is one before the limit, so column 12 searches from 11
                // down. A limit of 0 leaves no place to start and must be skipped, since
                // lastIndexOf takes -1 as the last character.
                const qsizetype limit = k == piece && column >= 0 ? std::min<qsizetype>(column, ownSize) : ownSize;
                if (limit > 0)
                    at = text.lastIndexOf(m_needle, limit - 1, Qt::CaseInsensitive);
            } else {
                const qsizetype from = k == piece ? column : 0;
                at = text.indexOf(m_needle, from, Qt::CaseInsensitive);
                if (at >= ownSize)
                    at = -1; // found again in the next piece, as its own
            }
            if (at >= 0)
                return matchAt(line, k, at, ownSize);
        }
        return std::nullopt;
    }

    // An end exactly at the piece's end stays in that piece. With a piece of 100 characters and a
    // needle of 5, a match at 95 ends at column 100 of it, one at 98 at column 3 of the next.
    TLogMatch matchAt(qint64 line, qint64 piece, qsizetype column, qsizetype pieceSize) const
    {
        TLogMatch match;
        match.start = { line, piece, column };
        const qsizetype end = column + m_needle.size();
        match.end = end <= pieceSize ? TLogPos { line, piece, end } : TLogPos { line, piece + 1, end - pieceSize };
        return match;
    }

    /// A match in the short lines [first, last), read in one piece.
    std::optional<TLogMatch> inBlock(qint64 first, qint64 last, bool backward)
    {
        qint64 start = 0;
        qint64 unused = 0;
        qint64 end = 0;
        m_index.LineRange(first, start, unused);
        m_index.LineRange(last - 1, unused, end);
        // One read from the first line's start to the last line's end, with the breaks between
        // them but not the one after the last.
        const QByteArray bytes = m_reader.LineBytes(first, 0, end - start);
        if (bytes.size() != end - start)
            return std::nullopt; // the file was shortened

        // Both sides must be plain ASCII: then a byte offset is also a column, and no character
        // outside ASCII can fold to a letter of the needle, as the Kelvin sign folds to "k".
        if (m_ascii && IsAscii(bytes.begin(), bytes.end())) {
            qsizetype found = -1;
            forEachAsciiMatch(bytes, m_folded, [&](qsizetype at) {
                found = at;
                return backward; // forward: the first will do; backward: the last
            });
            if (found < 0)
                return std::nullopt;
            // From block offset to column: a block starting at 1000 with a hit at 250 gives file
            // offset 1250; in a line starting at 1240 that is column 10.
            const qint64 line = m_index.LineAt(start + found);
            qint64 lineStart = 0;
            m_index.LineRange(line, lineStart, unused);
            TLogMatch match;
            match.start = { line, 0, start + found - lineStart };
            match.end = { line, 0, match.start.column + m_needle.size() };
            return match;
        }

        // Line by line, decoded: the lines of the block follow one another, each ended by its break.
        std::optional<TLogMatch> found;
        const char *pos = bytes.begin();
        for (qint64 line = first; line < last && !m_stop; ++line) {
            bool nonAscii = false;
            const char *brk = FindLineBreak(pos, bytes.end(), nonAscii);
            const QString text = DecodeLogText(QByteArrayView(pos, brk - pos), line == 0);
            const qsizetype at = backward ? text.lastIndexOf(m_needle, -1, Qt::CaseInsensitive)
                                          : text.indexOf(m_needle, 0, Qt::CaseInsensitive);
            if (at >= 0) {
                found = matchAt(line, 0, at, text.size());
                // Lines are decoded front to back in both directions, so backward each later match
                // replaces the earlier one and the last remains.
                if (!backward)
                    return found;
            }
            pos = brk;
            // A CR LF is stepped over as one break, a lone CR or LF as one byte, to keep `line` in
            // step with the index.
            if (pos != bytes.end())
                pos += *pos == '\r' && pos + 1 != bytes.end() && pos[1] == '\n' ? 2 : 1;
        }
        return found;
    }

    TLogReader &m_reader;
    const TLogLineIndex &m_index;
    const QString m_needle;
    const bool m_ascii;
    const QByteArray m_folded;
    const std::atomic_bool &m_stop;
};

} // namespace

std::optional<TLogMatch> FindInLog(TLogReader &reader, const TLogLineIndex &index, const QString &needle, TLogPos from,
    bool backward, const std::atomic_bool &stop)
{
    // An empty needle would match at every place.
    if (needle.isEmpty())
        return std::nullopt;
    TSearch search(reader, index, needle, stop);
    std::optional<TLogMatch> match = backward ? search.Backward(from) : search.Forward(from);
    // A backward search stopped inside a block may hold a match that is not the last one, so the
    // result is dropped.
    if (stop)
        return std::nullopt;
    return match;
}

TLogSearchJob::TLogSearchJob(std::shared_ptr<const TSharedFile> file, const TLogLineIndex &index, const QString &needle,
    TLogPos from, bool backward, QObject *parent)
    : QThread(parent)
    , m_file(std::move(file))
    , m_index(index)
    , m_needle(needle)
    , m_from(from)
    , m_backward(backward)
{
}

TLogSearchJob::~TLogSearchJob()
{
    // The thread uses this object's members, so it must have ended before they go; setting the
    // flag first keeps the wait short.
    m_stop = true;
    wait();
}

void TLogSearchJob::run()
{
    TLogReader reader(m_file, m_index);
    m_match = FindInLog(reader, m_index, m_needle, m_from, m_backward, m_stop);
    if (m_match || m_stop)
        return;
    // Round the end to where the search began: a match before it (after it, backward), or none at all.
    const TLogPos round = m_backward ? TLogPos { m_index.LineCount(), 0, 0 } : TLogPos {};
    // This pass is not cut off at the starting place: the first one found nothing on its side, so
    // a match here lies on the other.
    m_match = FindInLog(reader, m_index, m_needle, round, m_backward, m_stop);
}
