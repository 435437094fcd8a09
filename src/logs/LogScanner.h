#pragma once
#include "logs/LogLineIndex.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

/// Of one 64-byte block of a log: its CR bytes, its LF bytes, its NUL bytes, and the places where an "e" in either case
/// stands with ": " five bytes on (where the error marker may stand; setting bit 5 makes an "E" an "e", and no other
/// byte but "e" itself). Bit i stands for the block's byte i.
struct TScanMasks
{
    quint64 crs = 0;
    quint64 lfs = 0;
    quint64 nuls = 0;
    quint64 candidates = 0;
};

/// The masks of the 64-byte blocks [p, p + 64 * blocks) into `out`, and with `search` the marker's places (for which
/// six bytes past the last block are read), computed `width` bytes at a time: 1, 16 (SSE2) or 32 (AVX2). Returns false
/// when this build or processor cannot scan that wide. TLogScanner takes the widest there is; all give the same masks.
bool ScanLogBlocks(const char *p, size_t blocks, bool search, TScanMasks *out, int width);

/// Reads a log's bytes in order, a piece at a time, and finds what the viewer needs without keeping the text:
/// where each line begins and ends, and the part to highlight, by the same rule as for the whole text
/// (ErrorHighlightRange): from the first "ERROR: " (A-Z matched without regard to case) through the line before the
/// second empty line found after it (runs of empty lines counting once for each line), through the marker's
/// paragraph when the text ends with the one empty line after it, or else to the end of the text.
class TLogScanner
{
public:
    /// Takes the next bytes of the file. Returns false once the text has ended at a NUL.
    bool Feed(QByteArrayView bytes);
    /// The file has ended.
    void Finish();

    /// Adds what was found since the last call to `index`. The room for the next lines is kept: a log of millions of
    /// lines is read without asking the system for fresh memory at every piece.
    void AddTo(TLogLineIndex &index);
    qint64 Scanned() const { return m_pos; }
    bool Ended() const { return m_ended; }

private:
    /// A line has ended at `end` (where its break begins).
    void closeLine(qint64 end)
    {
        m_batch.starts.push_back(m_lineStart);
        const qint64 length = end - m_lineStart;
        if (length > LogPieceBytes)
            m_batch.longLines.emplace_back(m_batch.starts.size() - 1, length);
        if (m_marker >= 0 && !m_settled)
            followHighlight(end, length);
        ++m_line;
    }
    void followHighlight(qint64 end, qint64 length);
    /// Looks for a marker that begins in the tail kept from the previous bytes and ends in [first, last).
    void markerAcross(const char *first, const char *last, qint64 offset);
    void keepTail(const char *first, const char *last);
    void settle(qint64 endLine);

    TLogLineIndex::TBatch m_batch;
    std::vector<TScanMasks> m_masks; // room for the masks of one piece's blocks, kept from piece to piece
    qint64 m_pos = 0; // offset of the next byte to come
    qint64 m_lineStart = 0; // start of the line being read
    qint64 m_line = 0; // its number
    bool m_pendingCr = false; // the last byte was a CR: a LF next belongs to its break
    bool m_ended = false; // a NUL was seen
    bool m_finished = false;
    // The marker may begin in one piece and end in the next: the last bytes of the previous piece.
    char m_tail[6] = {};
    int m_tailSize = 0;
    qint64 m_marker = -1;
    qint64 m_markerLine = -1;
    qint64 m_firstEmpty = -1; // the first empty line after the marker's
    bool m_settled = false;
    std::optional<TLogHighlight> m_highlight;
};
