#include "logs/FirstErrorLine.h"

#include "platform/TextScan.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

namespace {

constexpr char Marker[] = "ERROR: ";
constexpr int MarkerSize = sizeof(Marker) - 1;
constexpr qint64 ChunkSize = 64 * 1024;

// Only A-Z fold, as the viewer's search folds them.
bool sameFolded(char c, char upper)
{
    return c == upper || (upper >= 'A' && upper <= 'Z' && c == static_cast<char>(upper + ('a' - 'A')));
}

// A line cut at a byte limit may end inside a character of a multi-byte encoding: the partial character goes.
QString decodeCut(QByteArray bytes, bool cut)
{
    if (!cut)
        return QString::fromLocal8Bit(bytes);
    if (LocalEncodingIsUtf8()) {
        qsizetype end = bytes.size();
        while (end > 0 && (static_cast<uchar>(bytes.at(end - 1)) & 0xC0) == 0x80)
            --end;
        if (end > 0 && static_cast<uchar>(bytes.at(end - 1)) >= 0xC0)
            --end;
        bytes.truncate(end);
        return QString::fromLocal8Bit(bytes);
    }
    // Windows' ANSI code pages: there every byte is a character of its own or the first of a double-byte one, and
    // a decoder that keeps its state holds back only a first byte whose second was cut off.
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(bytes);
}

// The line being read: its first bytes (up to the limit), and how far the marker has been matched.
class TLineScanner
{
public:
    // Takes one byte of the current line; true once the marker is complete in it.
    bool Take(char c)
    {
        if (m_kept.size() < MaxFirstErrorBytes)
            m_kept += c;
        else
            m_cut = true;
        ++m_length;
        if (m_marked)
            return false;
        if (sameFolded(c, Marker[m_matched])) {
            if (++m_matched < MarkerSize)
                return false;
            m_marked = true;
            // The marker lies beyond what was kept: the line is given from the marker on.
            if (m_length > MaxFirstErrorBytes) {
                m_kept = QByteArray(Marker, MarkerSize);
                m_cut = false;
                m_fromMarker = true;
            }
            return true;
        }
        // No proper prefix of the marker ends in anything but its first letter, so a mismatch starts over there.
        m_matched = sameFolded(c, Marker[0]) ? 1 : 0;
        return false;
    }

    bool Marked() const { return m_marked; }
    bool Empty() const { return m_length == 0; }
    // Once the marker is found and the line has gone past the limit, nothing more of it is kept: reading stops.
    bool Cut() const { return m_cut; }

    QString Text() const
    {
        QString text = decodeCut(m_kept, m_cut);
        if (m_fromMarker)
            text.prepend(QStringLiteral("..."));
        if (m_cut)
            text += QStringLiteral("...");
        return text;
    }

    void Reset() { *this = TLineScanner(); }

private:
    QByteArray m_kept;
    qsizetype m_length = 0;
    int m_matched = 0;
    bool m_marked = false;
    bool m_cut = false;
    bool m_fromMarker = false;
};

} // namespace

std::optional<TFirstErrorLine> FirstErrorLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QString> firstLine;
    TLineScanner line;
    bool afterCr = false;
    const auto lineEnded = [&]() -> std::optional<TFirstErrorLine> {
        if (line.Marked())
            return TFirstErrorLine { line.Text(), true };
        if (!firstLine)
            firstLine = line.Text();
        line.Reset();
        return std::nullopt;
    };

    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    bool ended = false;
    while (!ended) {
        const qint64 read = file.read(chunk.data(), ChunkSize);
        if (read <= 0)
            break;
        for (qint64 i = 0; i < read; ++i) {
            const char c = chunk.at(i);
            if (c == '\0') {
                ended = true;
                break;
            }
            if (c == '\r' || c == '\n') {
                // The LF of a CR LF ends no second line.
                const bool secondHalf = c == '\n' && afterCr;
                afterCr = c == '\r';
                if (!secondHalf) {
                    if (std::optional<TFirstErrorLine> found = lineEnded())
                        return found;
                }
                continue;
            }
            afterCr = false;
            line.Take(c);
            if (line.Marked() && line.Cut())
                return TFirstErrorLine { line.Text(), true };
        }
    }
    // A last line without a line break still counts; a break at the very end makes no empty line.
    if (!line.Empty()) {
        if (std::optional<TFirstErrorLine> found = lineEnded())
            return found;
    }
    if (firstLine)
        return TFirstErrorLine { *firstLine, false };
    return std::nullopt;
}
