/*
 * Finds characters unfit for a terminal and makes names and messages printable. IsUnprintable is
 * the one test behind both other functions: QuotedName keeps such characters readable as escapes,
 * while PrintableText overwrites them. The text is taken one UTF-16 unit at a time, so a character
 * stored as a surrogate pair is tested as two halves, which both pass.
 */
#include "cli/TerminalText.h"

bool IsUnprintable(QChar c)
{
    const char16_t code = c.unicode();
    // U+202A..U+202E and U+2066..U+2069 embed, override or isolate the direction of text: a name holding one can
    // be shown as another.
    if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069))
        return true;
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString QuotedName(const QString &name)
{
    bool plain = true;
    for (const QChar c : name)
        plain = plain && !IsUnprintable(c);
    // A quote or backslash alone does not lead to quoting; they are escaped only inside the quoted
    // form.
    if (plain)
        return name;
    QString quoted = QStringLiteral("$'");
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        switch (code) {
        case u'\a':
            quoted += QStringLiteral("\\a");
            break;
        case u'\b':
            quoted += QStringLiteral("\\b");
            break;
        case u'\t':
            quoted += QStringLiteral("\\t");
            break;
        case u'\n':
            quoted += QStringLiteral("\\n");
            break;
        case u'\v':
            quoted += QStringLiteral("\\v");
            break;
        case u'\f':
            quoted += QStringLiteral("\\f");
            break;
        case u'\r':
            quoted += QStringLiteral("\\r");
            break;
        case 0x1B:
            quoted += QStringLiteral("\\e");
            break;
        case u'\'':
            quoted += QStringLiteral("\\'");
            break;
        case u'\\':
            quoted += QStringLiteral("\\\\");
            break;
        default:
            if (!IsUnprintable(c))
                quoted += c;
            else if (code < 0x80)
                quoted += QStringLiteral("\\x%1").arg(static_cast<uint>(code), 2, 16, QLatin1Char('0'));
            else
                quoted += QStringLiteral("\\u%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0'));
        }
    }
    return quoted + QLatin1Char('\'');
}

QString PrintableText(const QString &text, bool keepLayout)
{
    QString printable = text;
    for (QChar &c : printable) {
        // Even with keepLayout a carriage return is replaced: CR LF becomes "?" and a line feed.
        if (IsUnprintable(c) && !(keepLayout && (c == u'\n' || c == u'\t')))
            c = u'?';
    }
    return printable;
}
