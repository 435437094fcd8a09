#pragma once
#include "logs/LogLineIndex.h"

#include <QByteArray>
#include <QString>

#include <memory>

class TSharedFile;

/// A place in an error log's text as the large view counts it: a line, a piece of that line (see TLogReader), and
/// a character (a UTF-16 unit) of the piece's text.
struct TLogPos
{
    qint64 line = 0;
    qint64 piece = 0;
    qint64 column = 0;
    friend auto operator<=>(const TLogPos &, const TLogPos &) = default;
};

/// The text of `bytes` as the error log's text holds it: decoded from the local 8-bit encoding, a byte the encoding
/// cannot read becoming U+FFFD. `atTextStart`: the bytes begin the text, where a byte-order mark is dropped as the
/// local decoding drops it.
QString DecodeLogText(QByteArrayView bytes, bool atTextStart);

/// Reads the lines of a log file through its line index, a piece at a time: the line's text (its break left out),
/// and for a line longer than LogPieceBytes its pieces, each cut where a character begins (after a blank where one
/// is near), so that each decodes on its own to what it holds in the whole text. Each thread uses a reader of its
/// own; the index may be filled meanwhile.
class TLogReader
{
public:
    /// Reads the file at `path` once it is opened (Open).
    TLogReader(const QString &path, const TLogLineIndex &index);
    /// Reads `file`, already open (readers of one file on several threads share it): the file that was indexed,
    /// whatever has happened to its name since.
    TLogReader(std::shared_ptr<const TSharedFile> file, const TLogLineIndex &index);

    /// Opens the file; false when it cannot be read.
    bool Open();

    /// The length of the line's text in bytes, its break left out.
    qint64 LineLength(qint64 line);
    qint64 PieceCount(qint64 line);
    /// Where piece `piece` of the line begins and ends, in bytes from the start of the line's text.
    void PieceRange(qint64 line, qint64 piece, qint64 &start, qint64 &end);
    /// The piece's text.
    QString PieceText(qint64 line, qint64 piece);
    /// Bytes [from, to) of the line's text.
    QByteArray LineBytes(qint64 line, qint64 from, qint64 to);
    /// The file offset where the line's text begins.
    qint64 LineStart(qint64 line) const;
    /// The piece of the line that holds byte `offset` of its text.
    qint64 PieceAt(qint64 line, qint64 offset);
    /// The place of byte `offset` of the line's text (which begins a character).
    TLogPos PosOfByte(qint64 line, qint64 offset);
    /// Where `highlight` begins.
    TLogPos HighlightStart(const TLogHighlight &highlight);
    /// The characters `highlight` covers, each line break as '\n' (as a text document holds them).
    QString HighlightText(const TLogHighlight &highlight);

    /// True once a read found the file shorter than the index says: it was shortened while shown. What could not
    /// be read came back empty; what is still there reads as before.
    bool Shortened() const { return m_shortened; }
    /// The file's size as it was found when it came up short.
    qint64 ShortenedSize() const { return m_shortenedSize; }

private:
    QByteArray read(qint64 offset, qint64 size);
    qint64 pieceStart(qint64 lineStart, qint64 length, qint64 piece);

    QString m_path;
    std::shared_ptr<const TSharedFile> m_file;
    const TLogLineIndex &m_index;
    bool m_shortened = false;
    qint64 m_shortenedSize = -1;
};
