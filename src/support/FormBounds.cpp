/*
 * Converts four values that share a key prefix independently, so a bad one leaves the others
 * usable.
 */
#include "support/FormBounds.h"

#include "platform/StringList.h"
#include "support/IntParse.h"

TFormBounds ReadFormBounds(const TStringList &lines, const QString &prefix)
{
    const auto read = [&](const QString &word) { return TryStrToInt(lines.Value(prefix + word)); };
    // Follows the field order of TFormBounds; equal types would let a swap compile.
    return { read(QStringLiteral("Height")), read(QStringLiteral("Left")), read(QStringLiteral("Top")),
        read(QStringLiteral("Width")) };
}
