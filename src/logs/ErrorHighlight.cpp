#include "logs/ErrorHighlight.h"

#include "support/TextSearchCore.h"

namespace {

bool isBoxText(QStringView text)
{
    if (text.isEmpty())
        return true;
    if (!text.endsWith(u"\r\n"))
        return false;
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        switch (units[i]) {
        case u'\0':
            return false;
        case u'\r':
            if (units[i + 1] != u'\n') // the text ends in CR LF, so a CR is never the last unit
                return false;
            ++i;
            break;
        case u'\n':
            return false; // a LF not taken with its CR
        default:
            break;
        }
    }
    return true;
}

/// SearchText in its case-ignoring mode over the text's own characters. The needles are plain ASCII and only
/// A-Z fold, so this finds the same places as a search of the local 8-bit bytes, counted in characters, and
/// never matches inside a character that a multi-byte code page spells with ASCII bytes.
int searchFolded(QStringView needle, QStringView text, int start)
{
    return SearchUnits(needle.utf16(), needle.size(), text.utf16(), text.size(), start, 0);
}

} // namespace

QString LogBoxText(const QString &text)
{
    if (isBoxText(text))
        return text;
    QStringView rest(text);
    const qsizetype nul = rest.indexOf(QChar(u'\0'));
    if (nul >= 0)
        rest = rest.first(nul);
    QString box;
    box.reserve(rest.size() + rest.size() / 16 + 2);
    qsizetype begin = 0;
    const qsizetype size = rest.size();
    while (begin < size) {
        qsizetype end = begin;
        while (end < size && rest[end] != u'\r' && rest[end] != u'\n')
            ++end;
        box += rest.sliced(begin, end - begin);
        box += u"\r\n";
        if (end + 1 < size && rest[end] == u'\r' && rest[end + 1] == u'\n')
            ++end;
        begin = end + 1;
    }
    return box;
}

TTextRange ErrorHighlightRange(const QString &boxText)
{
    // Positions of the searches are 1-based, as SearchText gives them.
    const int p = searchFolded(u"ERROR: ", boxText, 1);
    if (p == 0)
        return {};
    const QStringView paragraphBreak(u"\r\n\r\n");
    const int q1 = searchFolded(paragraphBreak, boxText, p + 1);
    const int q2 = q1 > 0 ? searchFolded(paragraphBreak, boxText, q1 + 1) : 0;
    // Without a second CR LF CR LF the paragraph after the marker's own runs to the end of the log.
    const qsizetype last = q2 > 0 ? q2 : boxText.size();
    return { p - 1, last - p + 1 };
}

TTextRange ToDocumentRange(const QString &boxText, TTextRange range)
{
    if (range.isEmpty())
        return {};
    // Every CR of a box text begins a CR LF, which the document holds as one character: each CR before a
    // position moves it one place to the left, and the LF of a break lands on the same place as its CR.
    const QStringView text(boxText);
    const qsizetype lastChar = range.start + range.length - 1;
    const qsizetype crsBeforeStart = text.first(range.start).count(QChar(u'\r'));
    const qsizetype crsBeforeLast
        = crsBeforeStart + text.sliced(range.start, lastChar - range.start).count(QChar(u'\r'));
    const qsizetype start = range.start - crsBeforeStart;
    const qsizetype end = lastChar - crsBeforeLast + 1;
    return { start, end - start };
}
