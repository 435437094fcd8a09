#include "platform/TextLineWriter.h"

#include "platform/FileRangeCopy.h"
#include "platform/TextScan.h"

#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <functional>
#include <memory>
#include <utility>

namespace {

const QByteArrayView lineEnd("\r\n");
const QByteArrayView byteOrderMark("\xEF\xBB\xBF");

/// Valid UTF-8 decodes and encodes back to the same bytes, so on a system whose local encoding is UTF-8 such text
/// passes as it stands; elsewhere only ASCII is sure to.
/// Whether the local decoding drops a byte-order mark at the start of a text (UTF-8 does; code pages do not).
bool localDecodingDropsByteOrderMark()
{
    static const bool drops = QString::fromLocal8Bit(byteOrderMark).isEmpty();
    return drops;
}

bool passesAsItStands(QByteArrayView bytes, bool nonAscii)
{
    return !nonAscii || (LocalEncodingIsUtf8() && bytes.isValidUtf8());
}

} // namespace

TTextLineWriter::TTextLineWriter(TSink sink)
    : m_sink(std::move(sink))
{
}

bool TTextLineWriter::Feed(QByteArrayView bytes)
{
    if (m_ended)
        return false;
    const char *nul = FindNul(bytes.data(), bytes.data() + bytes.size());
    if (nul != bytes.data() + bytes.size()) {
        bytes = bytes.first(nul - bytes.data());
        m_ended = true;
    }
    if (m_atStart) {
        // Too few bytes to tell a byte-order mark: wait for more, unless the text has ended.
        if (m_head.size() + bytes.size() < byteOrderMark.size() && !m_ended) {
            m_head += bytes;
            return true;
        }
        m_atStart = false;
        QByteArray start;
        if (!m_head.isEmpty()) {
            start = m_head + bytes.toByteArray();
            m_head.clear();
            bytes = start;
        }
        if (bytes.startsWith(byteOrderMark) && localDecodingDropsByteOrderMark())
            bytes = bytes.sliced(byteOrderMark.size());
        feedText(bytes);
        return !m_ended;
    }
    feedText(bytes);
    return !m_ended;
}

void TTextLineWriter::feedText(QByteArrayView text)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    const char *pos = begin;
    // [run, pos) is handed on as it stands once something must differ, or at the end.
    const char *run = begin;
    const auto flushRun = [&](const char *until) {
        if (until > run)
            m_sink(QByteArrayView(run, until - run));
    };

    if (m_owesLf) {
        m_owesLf = false;
        if (pos == end) {
            m_owesLf = true;
            return;
        }
        if (*pos == '\n') {
            ++pos; // the LF of the CR LF handed on last time: it passes with the run
        } else {
            m_sink(QByteArrayView("\n"));
        }
    }

    while (pos < end) {
        if (!m_decoding) {
            // Whole lines that pass as they stand, the bulk of a compiler's log, join the run without a look at each.
            const char *plain = EndOfPlainLines(pos, end);
            if (plain != pos) {
                pos = plain;
                m_lineOpen = false;
                continue;
            }
        }
        bool nonAscii = false;
        const char *brk = FindLineBreak(pos, end, nonAscii);
        if (brk > pos) {
            const QByteArrayView segment(pos, brk - pos);
            if (m_decoding || !passesAsItStands(segment, nonAscii)) {
                flushRun(pos);
                decode(segment, brk != end);
                run = brk;
                m_decoding = true;
            }
            m_lineOpen = true;
        }
        if (brk == end)
            break;
        if (m_decoding) {
            // The line's last bytes went to the decoder above, or to its carry before.
            if (brk == pos)
                decode({}, true);
            m_decoding = false;
        }
        m_lineOpen = false;
        if (*brk == '\r') {
            if (brk + 1 == end) {
                // Whether a LF follows shows only in the next bytes: the CR goes now, its LF then.
                pos = end;
                m_owesLf = true;
                break;
            }
            if (brk[1] == '\n') {
                pos = brk + 2; // a CR LF passes as it stands
                continue;
            }
        }
        // A lone CR or a lone LF becomes CR LF.
        flushRun(brk);
        m_sink(lineEnd);
        pos = brk + 1;
        run = pos;
    }
    flushRun(end);
}

namespace {

/// Where bytes of a line that goes on in the next piece can be cut so that each part decodes on its own as in the
/// whole text: before the last byte that can begin a character (UTF-8: not a continuation byte, at most four from the
/// end), or elsewhere after the last byte below 0x40, which no multi-byte character of a code page holds.
qsizetype safeCut(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    if (LocalEncodingIsUtf8()) {
        for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
            if ((static_cast<uchar>(bytes[i]) & 0xC0) != 0x80)
                return i;
        }
        return size;
    }
    for (qsizetype i = size - 1; i >= 0; --i) {
        if (static_cast<uchar>(bytes[i]) < 0x40)
            return i + 1;
    }
    return size;
}

} // namespace

void TTextLineWriter::decode(QByteArrayView bytes, bool lineEnds)
{
    QByteArray joined;
    if (!m_carry.isEmpty()) {
        joined = m_carry + bytes.toByteArray();
        m_carry.clear();
        bytes = joined;
    }
    const qsizetype cut = lineEnds ? bytes.size() : safeCut(bytes);
    if (cut < bytes.size())
        m_carry = bytes.sliced(cut).toByteArray();
    if (cut == 0)
        return;
    // Whole characters only, decoded on their own (a byte-order mark inside the text is a character like any
    // other: only the one that begins the text is dropped, and that is done above).
    QStringDecoder decoder(
        QStringConverter::System, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes.first(cut));
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QByteArray encoded = encoder.encode(text);
    m_sink(encoded);
}

void TTextLineWriter::Finish()
{
    if (m_atStart) {
        // A text shorter than a byte-order mark.
        m_atStart = false;
        const QByteArray head = m_head;
        m_head.clear();
        feedText(head);
    }
    if (m_owesLf) {
        m_owesLf = false;
        m_sink(QByteArrayView("\n"));
    }
    if (m_lineOpen) {
        if (m_decoding) {
            decode({}, true);
            m_decoding = false;
        }
        m_sink(lineEnd);
        m_lineOpen = false;
    }
}

namespace {

/// Gathers small pieces into large writes; large pieces go to the device directly.
class TWriteBuffer
{
public:
    explicit TWriteBuffer(QIODevice &out)
        : m_out(out)
    {
        m_buffer.reserve(capacity);
    }

    void Put(QByteArrayView bytes)
    {
        if (m_failed)
            return;
        if (bytes.size() >= direct) {
            Flush();
            write(bytes);
            return;
        }
        m_buffer.append(bytes);
        if (m_buffer.size() >= capacity)
            Flush();
    }

    void Flush()
    {
        if (!m_buffer.isEmpty()) {
            write(m_buffer);
            m_buffer.clear();
        }
    }

    bool Failed() const { return m_failed; }

private:
    static constexpr qsizetype capacity = 1 << 20;
    static constexpr qsizetype direct = 64 * 1024;

    void write(QByteArrayView bytes)
    {
        if (!m_failed && m_out.write(bytes.data(), bytes.size()) != bytes.size())
            m_failed = true;
    }

    QIODevice &m_out;
    QByteArray m_buffer;
    bool m_failed = false;
};

/// Stretches of the text that pass as they stand, taken by where they lie in the input file and copied from file to
/// file by the system where it can (CopyFileRange): the bytes are then only looked at here, not written, and the copy
/// costs about what cp costs. Only between two files; a stretch is copied before the next bytes are read, so that
/// what the system does not copy is written from the bytes still at hand.
class TRangeCopy
{
public:
    TRangeCopy(QIODevice &in, QIODevice &out, TWriteBuffer &buffer)
        : m_in(qobject_cast<QFileDevice *>(&in))
        , m_out(qobject_cast<QFileDevice *>(&out))
        , m_buffer(buffer)
    {
        m_enabled
            = m_in && m_out && !in.isSequential() && !out.isSequential() && m_in->handle() >= 0 && m_out->handle() >= 0;
    }

    /// The input's bytes now at hand: `size` bytes at `bytes`, read from the input at `offset`.
    void SetBytes(const char *bytes, qint64 size, qint64 offset)
    {
        m_bytes = bytes;
        m_size = size;
        m_offset = offset;
    }

    /// Takes `piece` when it is a view of the bytes at hand; false when it must be written.
    bool Take(QByteArrayView piece)
    {
        const std::less_equal<const char *> notAfter;
        if (!m_enabled || !notAfter(m_bytes, piece.data())
            || !notAfter(piece.data() + piece.size(), m_bytes + m_size)) {
            Flush();
            return false;
        }
        const qint64 start = m_offset + (piece.data() - m_bytes);
        if (m_length > 0 && m_start + m_length == start) {
            m_length += piece.size();
            return true;
        }
        Flush();
        // A short stretch (a text whose lines end in LF alone is passed on a line at a time) is written from here:
        // asking the system for each would cost more than the copy.
        if (piece.size() < smallest)
            return false;
        m_start = start;
        m_length = piece.size();
        return true;
    }

    /// Copies the stretch taken so far, after what was written before it.
    void Flush()
    {
        if (m_length == 0)
            return;
        const qint64 start = m_start;
        const qint64 length = std::exchange(m_length, 0);
        m_buffer.Flush();
        if (m_buffer.Failed())
            return;
        qint64 copied = 0;
        if (m_enabled && m_out->flush()) {
            const qint64 at = m_out->pos();
            copied = CopyFileRange(*m_in, start, *m_out, at, length);
            if (copied > 0 && !m_out->seek(at + copied)) {
                m_failed = true;
                return;
            }
            // A system or a file system without such a copy is not asked again.
            if (copied == 0)
                m_enabled = false;
        }
        if (copied < length)
            m_buffer.Put(QByteArrayView(m_bytes + (start + copied - m_offset), length - copied));
    }

    bool Failed() const { return m_failed; }

private:
    static constexpr qsizetype smallest = 64 * 1024;

    QFileDevice *m_in;
    QFileDevice *m_out;
    TWriteBuffer &m_buffer;
    bool m_enabled = false;
    bool m_failed = false;
    const char *m_bytes = nullptr;
    qint64 m_size = 0;
    qint64 m_offset = 0;
    qint64 m_start = 0; // the stretch taken: where it starts in the input, and its length
    qint64 m_length = 0;
};

} // namespace

TTextCopyResult CopyTextLines(QIODevice &in, QIODevice &out)
{
    constexpr qsizetype chunk = 1 << 20;
    TWriteBuffer buffer(out);
    TRangeCopy ranges(in, out, buffer);
    TTextLineWriter writer([&buffer, &ranges](QByteArrayView piece) {
        if (!ranges.Take(piece))
            buffer.Put(piece);
    });
    const std::unique_ptr<char[]> bytes(new char[chunk]);
    for (;;) {
        const qint64 offset = in.pos();
        const qint64 read = in.read(bytes.get(), chunk);
        if (read < 0)
            return TTextCopyResult::ReadFailed;
        if (read == 0)
            break;
        ranges.SetBytes(bytes.get(), read, offset);
        const bool more = writer.Feed(QByteArrayView(bytes.get(), read));
        // Before the bytes at hand are read over.
        ranges.Flush();
        if (buffer.Failed() || ranges.Failed())
            return TTextCopyResult::WriteFailed;
        if (!more)
            break;
    }
    writer.Finish();
    ranges.Flush();
    buffer.Flush();
    return buffer.Failed() || ranges.Failed() ? TTextCopyResult::WriteFailed : TTextCopyResult::Copied;
}
