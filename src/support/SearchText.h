#pragma once
#include <QByteArray>
#include <QString>

/// 1-based position of the first occurrence of `needle` in `text` at or after `start`, or 0 when there is
/// none (also when either is empty). A start past the last place the needle could begin is lowered to that
/// place, then a start below 1 is raised to 1. `mode` 0 matches the letters A-Z with a-z (every other byte
/// only itself), mode 1 compares bytes exactly, any other mode finds nothing.
int SearchText(const QByteArray &needle, const QByteArray &text, int start, quint8 mode);

/// The same search on the local 8-bit bytes of both strings; positions count those bytes.
int SearchText(const QString &needle, const QString &text, int start, quint8 mode);
