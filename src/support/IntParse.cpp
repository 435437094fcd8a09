/*
 * Turns stored text into a 32-bit integer without ever accepting part of it. Leading blanks are
 * dropped first, then the prefix picks the hexadecimal or the decimal reader. A failure in either
 * travels up as nullopt, which StrToIntDef replaces with its fallback.
 */
#include "support/IntParse.h"

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<int> parseHex(QStringView digits)
{
    // Eight digits fill the 32 bits, so the shift below never pushes a set bit out. Leading zeros
    // count too: "$000000001" is refused.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    quint32 pattern = 0;
    for (const QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        pattern = (pattern << 4) | static_cast<quint32>(digit);
    }
    return static_cast<int>(pattern);
}

std::optional<int> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // One more than INT_MAX is allowed while reading so that INT_MIN can be written with a minus sign.
    const qint64 limit = negative ? qint64(2147483648) : qint64(2147483647);
    qint64 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        // Checking after each digit keeps the 64-bit value from overflowing, however long the text
        // is.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

std::optional<int> TryStrToInt(const QString &value)
{
    QStringView text(value);
    while (!text.isEmpty() && text.front() == u' ')
        text = text.sliced(1);

    // No sign may precede a prefix: "-$10" goes to parseDecimal, which stops at the "$".
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X'))
        return parseHex(text.sliced(1));
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        return parseHex(text.sliced(2));
    return parseDecimal(text);
}

int StrToIntDef(const QString &value, int fallback)
{
    return TryStrToInt(value).value_or(fallback);
}
