// The viewer's highlight over any text: the text as the box holds it, the block from the first error marker, and
// that block moved onto the document. The first input byte picks how the rest is read: as 8-bit text (what a log
// file decodes to) or as raw UTF-16 units (unpaired surrogates and NULs included).
#include "FuzzCheck.h"

#include "logs/ErrorHighlight.h"
#include "support/SearchText.h"

namespace {

// Only A-Z fold, as the marker search has it.
QString foldAscii(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 0x20);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QString text = data[0] & 1 ? FuzzUtf16(data + 1, size - 1) : QString::fromLocal8Bit(FuzzBytes(data + 1, size - 1));

    const QString box = LogBoxText(text);
    FUZZ_CHECK(LogBoxText(box) == box);
    FUZZ_CHECK(box.isEmpty() || box.endsWith(QStringLiteral("\r\n")));
    FUZZ_CHECK(!box.contains(QChar(u'\0')));

    const TTextRange range = ErrorHighlightRange(box);
    if (range.isEmpty()) {
        FUZZ_CHECK(range.start == 0 && range.length == 0);
        FUZZ_CHECK(!foldAscii(box).contains(QStringLiteral("error: ")));
        return 0;
    }
    FUZZ_CHECK(range.start >= 0 && range.start + range.length <= box.size());
    FUZZ_CHECK(foldAscii(box.mid(range.start, 7)) == QStringLiteral("error: "));
    FUZZ_CHECK(!foldAscii(box.left(range.start + 6)).contains(QStringLiteral("error: ")));

    // On plain ASCII the block is exactly what the byte search of the log finds.
    bool ascii = true;
    for (const QChar c : box)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        const QByteArray bytes = box.toLatin1();
        const int p = SearchText(QByteArrayLiteral("ERROR: "), bytes, 1, 0);
        const int q1 = SearchText(QByteArrayLiteral("\r\n\r\n"), bytes, p + 1, 0);
        const int q2 = q1 > 0 ? SearchText(QByteArrayLiteral("\r\n\r\n"), bytes, q1 + 1, 0) : 0;
        FUZZ_CHECK(range.start == p - 1);
        FUZZ_CHECK(range.start + range.length == (q2 > 0 ? q2 : bytes.size()));
    }

    // The document holds each CR LF as one break; the block there is the same text, a block that ends inside a
    // break taking the break.
    QString document = box;
    document.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const TTextRange onDocument = ToDocumentRange(box, range);
    FUZZ_CHECK(onDocument.start >= 0 && onDocument.length > 0);
    FUZZ_CHECK(onDocument.start + onDocument.length <= document.size());
    QString expected = box.mid(range.start, range.length);
    if (expected.endsWith(u'\r'))
        expected.back() = u'\n';
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FUZZ_CHECK(document.mid(onDocument.start, onDocument.length) == expected);
    return 0;
}
