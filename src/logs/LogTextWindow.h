#pragma once
#include "logs/LogReader.h"

#include <QString>

#include <vector>

/// A stretch of a log told as one text, as assistive tools read a text box: whole pieces of lines (TLogReader) in
/// their order, the pieces of a line run together and a '\n' between lines; and the places of the log that its
/// offsets stand for.
class TLogTextWindow
{
public:
    /// Adds the piece after the last one added (of the same line, or the first piece of a later line).
    void Append(qint64 line, qint64 piece, const QString &text);

    const QString &Text() const { return m_text; }
    bool IsEmpty() const { return m_pieces.empty(); }
    /// Whether `pos` lies in one of the pieces held.
    bool Holds(const TLogPos &pos) const;
    /// The offset in Text() of `pos`: for a place before the first piece 0, after the last piece the end.
    int OffsetOf(const TLogPos &pos) const;
    /// The place of the log at `offset` (clamped to the text); a line break's offset is the end of its line.
    TLogPos PosAt(int offset) const;

private:
    struct TPieceAt
    {
        qint64 line = 0;
        qint64 piece = 0;
        int offset = 0; // where its text begins in m_text
        int size = 0;
    };

    QString m_text;
    std::vector<TPieceAt> m_pieces;
};
