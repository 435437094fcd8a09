#pragma once
#include "logs/LogLineIndex.h"

#include <QByteArrayView>

#include <optional>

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

    /// What was found since the last call, for TLogLineIndex::Add; the lines handed over are forgotten here.
    TLogLineIndex::TBatch TakeBatch();
    qint64 Scanned() const { return m_pos; }
    bool Ended() const { return m_ended; }

private:
    void closeLine(qint64 end);
    void searchMarker(const char *first, const char *last, qint64 offset);
    void settle(qint64 endLine);

    TLogLineIndex::TBatch m_batch;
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
