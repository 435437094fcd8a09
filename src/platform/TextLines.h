#pragma once
#include <QByteArray>
#include <QStringList>

/// Splits 8-bit text in the system's local encoding into lines. A line ends at CR, LF or CR LF; a
/// break at the very end makes no extra empty line; the text ends at the first NUL byte.
QStringList SplitTextLines(const QByteArray &bytes);
