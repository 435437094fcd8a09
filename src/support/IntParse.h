#pragma once
#include <QString>

#include <optional>

/// Reads a stored integer. Accepted: optional leading blanks, then either an optional sign and decimal
/// digits within the signed 32-bit range, or one to eight hexadecimal digits introduced by "$", "x", "X",
/// "0x" or "0X" and taken as a 32-bit pattern ("$FFFFFFFF" is -1); nothing may follow. Anything else,
/// the empty text included, gives `fallback`.
int StrToIntDef(const QString &value, int fallback);

/// The same reading, telling apart a value that does not convert (nullopt).
std::optional<int> TryStrToInt(const QString &value);
