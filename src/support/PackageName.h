#pragma once
#include <QString>

/// The name under which a package's failures are known: the file name of `packagePath` (without its
/// folder) with its first ".opf" removed, found ignoring the case of A-Z only. A name without ".opf" is
/// returned whole.
QString PackageName(const QString &packagePath);
