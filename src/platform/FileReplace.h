#pragma once
#include <QString>

/// Puts the file `source` in the place of `target` in one step, replacing a file already there: at every moment
/// `target` is either the old file or the new one, never missing or half written. Both must be in one folder (or
/// at least on one volume). Returns false, with both files as they were, when it cannot be done.
bool ReplaceFile(const QString &source, const QString &target);
