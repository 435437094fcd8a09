// A compiler log of any content: split into lines as the print run reads it and judged. The split is checked
// against a plain reading of the bytes: the text ends at the first NUL, lines end at CR, LF or CR LF, a final
// break adds no empty line, and each line is decoded by itself.
#include "FuzzCheck.h"

#include "platform/TextLines.h"
#include "printrun/CompilerContract.h"

#include <QStringDecoder>

namespace {

// The local 8-bit encoding here is UTF-8, whose decoder drops one byte order mark at the start of a text. The
// lines are decoded one by one, so that mark is taken off first and every other one kept.
QString decodeLine(const QByteArray &line)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(line);
}

QStringList referenceLines(QByteArray bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList lines;
    QByteArray line;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\r' || c == '\n') {
            lines << decodeLine(line);
            line.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << decodeLine(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const QStringList lines = SplitTextLines(bytes);
    FUZZ_CHECK(lines == referenceLines(bytes));
    for (const QString &line : lines)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(u'\0')));

    const bool success = LogReportsSuccess(lines);
    FUZZ_CHECK(success == (!lines.isEmpty() && lines.first() == QStringLiteral("[ERROR_NONE]")));
    // Success is told by the first line alone, byte for byte; a UTF-8 byte order mark before it is the
    // encoding's, not the text's (the local 8-bit decoding drops it).
    const QByteArray first = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    FUZZ_CHECK(success == (first.startsWith("[ERROR_NONE]") && (first.size() == 12 || first.at(12) == '\r'
                               || first.at(12) == '\n' || first.at(12) == '\0')));

    // An error log holds the lines each followed by CR LF; reading it again gives the same lines.
    QByteArray saved;
    for (const QString &line : lines)
        saved += line.toLocal8Bit() + "\r\n";
    // (Only a byte order mark that begins the first line is read as the encoding's, as above.)
    QStringList expected = lines;
    if (!expected.isEmpty() && expected.first().startsWith(QChar(0xFEFF)))
        expected.first().remove(0, 1);
    FUZZ_CHECK(SplitTextLines(saved) == expected);
    return 0;
}
