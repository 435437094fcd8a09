/*
 * Hands byte arrays to the shared search loop; strings are first converted to local 8-bit, then
 * take the same path.
 */
#include "support/SearchText.h"

#include "support/TextSearchCore.h"

int SearchText(const QByteArray &needle, const QByteArray &text, int start, quint8 mode)
{
    return SearchUnits(needle.constData(), needle.size(), text.constData(), text.size(), start, mode);
}

int SearchText(const QString &needle, const QString &text, int start, quint8 mode)
{
    return SearchText(needle.toLocal8Bit(), text.toLocal8Bit(), start, mode);
}
