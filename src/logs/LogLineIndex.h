#pragma once
#include <QMutex>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

// Where each line of a log file begins, for a view that reads the file a few lines at a time instead of holding
// it. Lines are those of the error log's text: split at CR, LF or CR LF, a break at the very end making no extra
// empty line, the text ending at the first NUL. One thread fills the index while another reads it; every member
// locks, and a reader sees whole batches only.

/// Lines longer than this are shown in pieces of about this many bytes, each laid out on its own: no line of any
/// length is ever decoded or laid out whole. Laying out a line takes time that grows faster than its length (a
/// line without blanks the most: some 30 ms for 8 KB, 13 s for 256 KB), so pieces stay small.
inline constexpr qint64 LogPieceBytes = 8 * 1024;

/// The part of a log that the viewer highlights, in lines: from the first error marker through the end of line
/// `endLine`, its line break included.
struct TLogHighlight
{
    qint64 markerLine = 0; ///< the line that holds the marker
    qint64 markerOffset = 0; ///< the marker's first byte, in the file
    qint64 endLine = 0;
    friend bool operator==(const TLogHighlight &, const TLogHighlight &) = default;
};

class TLogLineIndex
{
public:
    /// What one pass of the scan adds.
    struct TBatch
    {
        std::vector<qint64> starts; ///< starts of the lines closed by a break (or by the end of the text), in order
        /// Those of them longer than LogPieceBytes: their place in `starts` and the length of their text.
        std::vector<std::pair<size_t, qint64>> longLines;
        qint64 openStart = -1; ///< a line begun after them whose break has not been read yet, or -1
        qint64 nextStart = 0; ///< where the text goes on after the last closed line's break
        qint64 scanned = 0; ///< how far the file has been read
        bool complete = false; ///< the text has been read to its end (or its first NUL)
        std::optional<TLogHighlight> highlight; ///< set once known for good
    };

    void Add(const TBatch &batch);
    /// After the file was found shorter than what was read: the lines that still lie wholly within `size`
    /// bytes stay, the rest go, and the index counts as complete.
    void Truncate(qint64 size);

    /// Lines known: every closed line, and a line still being read.
    qint64 LineCount() const;
    /// Bytes of line `line` in the file: its text, followed by its break for a closed line. For a line still being
    /// read, what has been read of it.
    void LineRange(qint64 line, qint64 &start, qint64 &end) const;
    /// The length of the line's text in bytes (without its break) when it is longer than LogPieceBytes, else -1:
    /// shorter lines are told by reading them.
    qint64 LongLineLength(qint64 line) const;
    /// The line whose bytes (break included) hold `offset`; the last line for an offset beyond them.
    qint64 LineAt(qint64 offset) const;
    /// The first line at or after `line` that is longer than LogPieceBytes, or -1 when none is known.
    qint64 NextLongLine(qint64 line) const;
    /// The last line before `line` that is longer than LogPieceBytes, or -1.
    qint64 PreviousLongLine(qint64 line) const;
    bool Complete() const;
    bool Shortened() const;
    qint64 Scanned() const;
    std::optional<TLogHighlight> Highlight() const;

    /// Pieces of LogPieceBytes: a line of n bytes has max(1, ceil(n / LogPieceBytes)). Pieces are counted over the
    /// whole log, line after line; `PieceCount` counts every piece known.
    qint64 PieceCount() const;
    qint64 FirstPieceOf(qint64 line) const;
    /// The line holding global piece `piece`, and the piece's number within that line.
    qint64 LineOfPiece(qint64 piece, qint64 &pieceInLine) const;

    /// Memory the index holds, in bytes (for measurements).
    qint64 MemoryUsed() const;

private:
    // Starts are kept as 32-bit distances from a 64-bit base, a block of them at a time, each block in room of its
    // own that is filled once (AllocateLarge).
    class TOffsets
    {
    public:
        TOffsets();
        ~TOffsets();
        TOffsets(TOffsets &&other) noexcept;
        TOffsets &operator=(TOffsets &&other) noexcept;
        void push_back(quint32 offset) { m_data[m_size++] = offset; }
        quint32 operator[](size_t i) const { return m_data[i]; }
        size_t size() const { return m_size; }
        void resize(size_t size) { m_size = size; }

    private:
        quint32 *m_data = nullptr;
        size_t m_size = 0;
    };
    struct TBlock
    {
        qint64 firstLine = 0;
        qint64 base = 0;
        TOffsets offsets;
    };
    struct TLongLine
    {
        qint64 line = 0;
        qint64 length = 0;
        qint64 extraBefore = 0; // pieces beyond one per line in the long lines before this one
    };
    static const size_t blockLines;

    qint64 startOf(qint64 line) const;
    qint64 closedCount() const { return m_closed; }
    qint64 openLineLength() const;
    qint64 piecesOfLength(qint64 length) const;
    qint64 extraPiecesBefore(qint64 line) const;

    mutable QMutex m_mutex;
    std::vector<TBlock> m_blocks;
    std::vector<TLongLine> m_longLines;
    qint64 m_closed = 0;
    qint64 m_openStart = -1;
    qint64 m_nextStart = 0;
    qint64 m_scanned = 0;
    bool m_complete = false;
    bool m_shortened = false;
    std::optional<TLogHighlight> m_highlight;
};

/// Piece arithmetic shared by the index and the view: the pieces of a line of `length` bytes.
qint64 LogPiecesOfLength(qint64 length);
