#include "logs/LogReader.h"

#include "platform/SharedRead.h"
#include "platform/TextScan.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// How far past its nominal place a piece's start may move to find a good place to cut.
constexpr qint64 cutReach = 256;

/// Where to cut in `bytes` (which start at a piece's nominal start): after the first blank or control byte, which no
/// multi-byte character of any local encoding contains; failing that, in UTF-8, where the first character begins;
/// failing that, at the nominal start.
qsizetype cutIn(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (static_cast<uchar>(bytes[i]) <= 0x20)
            return i + 1;
    }
    if (LocalEncodingIsUtf8()) {
        for (qsizetype i = 0; i < bytes.size() && i < 4; ++i) {
            if ((static_cast<uchar>(bytes[i]) & 0xC0) != 0x80)
                return i;
        }
    }
    return 0;
}

} // namespace

QString DecodeLogText(QByteArrayView bytes, bool atTextStart)
{
    QStringConverter::Flags flags = QStringConverter::Flag::Stateless;
    if (!atTextStart)
        flags |= QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder(QStringConverter::System, flags);
    return decoder.decode(bytes);
}

TLogReader::TLogReader(const QString &path, const TLogLineIndex &index)
    : m_path(path)
    , m_index(index)
{
}

TLogReader::TLogReader(std::shared_ptr<const TSharedFile> file, const TLogLineIndex &index)
    : m_file(std::move(file))
    , m_index(index)
{
}

bool TLogReader::Open()
{
    if (!m_file)
        m_file = TSharedFile::Open(m_path);
    return m_file != nullptr;
}

QByteArray TLogReader::read(qint64 offset, qint64 size)
{
    QByteArray bytes;
    if (size <= 0)
        return bytes;
    bytes.resize(size);
    const qint64 got = m_file ? m_file->ReadAt(offset, bytes.data(), size) : -1;
    if (got != size) {
        m_shortened = true;
        m_shortenedSize = m_file ? m_file->Size() : 0;
        return QByteArray();
    }
    return bytes;
}

qint64 TLogReader::LineStart(qint64 line) const
{
    qint64 start = 0;
    qint64 end = 0;
    m_index.LineRange(line, start, end);
    return start;
}

qint64 TLogReader::LineLength(qint64 line)
{
    const qint64 longLength = m_index.LongLineLength(line);
    if (longLength >= 0)
        return longLength;
    qint64 start = 0;
    qint64 end = 0;
    m_index.LineRange(line, start, end);
    if (end <= start)
        return 0;
    // A closed line's bytes end with its break (LF, CR or CR LF); a line still being read holds none.
    const qint64 tail = std::min<qint64>(2, end - start);
    const QByteArray last = read(end - tail, tail);
    QByteArrayView text(last);
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    return end - start - (last.size() - text.size());
}

qint64 TLogReader::PieceCount(qint64 line)
{
    return LogPiecesOfLength(LineLength(line));
}

qint64 TLogReader::pieceStart(qint64 lineStart, qint64 length, qint64 piece)
{
    if (piece <= 0)
        return 0;
    const qint64 nominal = piece * LogPieceBytes;
    if (nominal >= length)
        return length;
    const QByteArray near = read(lineStart + nominal, std::min(cutReach, length - nominal));
    return nominal + cutIn(near);
}

void TLogReader::PieceRange(qint64 line, qint64 piece, qint64 &start, qint64 &end)
{
    const qint64 length = LineLength(line);
    const qint64 lineStart = LineStart(line);
    if (length <= LogPieceBytes) {
        start = 0;
        end = length;
        return;
    }
    start = pieceStart(lineStart, length, piece);
    end = piece + 1 >= LogPiecesOfLength(length) ? length : pieceStart(lineStart, length, piece + 1);
}

QByteArray TLogReader::LineBytes(qint64 line, qint64 from, qint64 to)
{
    return read(LineStart(line) + from, to - from);
}

QString TLogReader::PieceText(qint64 line, qint64 piece)
{
    qint64 start = 0;
    qint64 end = 0;
    PieceRange(line, piece, start, end);
    const QByteArray bytes = LineBytes(line, start, end);
    return DecodeLogText(bytes, line == 0 && start == 0);
}

qint64 TLogReader::PieceAt(qint64 line, qint64 offset)
{
    const qint64 length = LineLength(line);
    if (length <= LogPieceBytes)
        return 0;
    const qint64 pieces = LogPiecesOfLength(length);
    qint64 piece = std::min(offset / LogPieceBytes, pieces - 1);
    // A piece's start may have moved a little past its nominal place.
    qint64 start = 0;
    qint64 end = 0;
    PieceRange(line, piece, start, end);
    if (offset < start && piece > 0)
        --piece;
    return piece;
}

TLogPos TLogReader::PosOfByte(qint64 line, qint64 offset)
{
    TLogPos pos;
    pos.line = line;
    pos.piece = PieceAt(line, offset);
    qint64 start = 0;
    qint64 end = 0;
    PieceRange(line, pos.piece, start, end);
    if (offset > start)
        pos.column = DecodeLogText(LineBytes(line, start, offset), line == 0 && start == 0).size();
    return pos;
}

TLogPos TLogReader::HighlightStart(const TLogHighlight &highlight)
{
    return PosOfByte(highlight.markerLine, highlight.markerOffset - LineStart(highlight.markerLine));
}

QString TLogReader::HighlightText(const TLogHighlight &highlight)
{
    const TLogPos start = HighlightStart(highlight);
    QString text;
    for (qint64 line = start.line; line <= highlight.endLine; ++line) {
        const qint64 pieces = PieceCount(line);
        for (qint64 piece = line == start.line ? start.piece : 0; piece < pieces; ++piece) {
            const QString pieceText = PieceText(line, piece);
            text += line == start.line && piece == start.piece ? pieceText.mid(start.column) : pieceText;
        }
        // The line's break is part of the block.
        text += u'\n';
    }
    return text;
}
