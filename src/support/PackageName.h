#pragma once
#include <QString>

/// The name under which a package's failures are known: the file name of `packagePath` (without its
/// folder) with the ".opf" that ends it removed, matched ignoring the case of A-Z only. Any other ".opf" in
/// the name stays ("Das.Opfer.opf" gives "Das.Opfer"), and a name that does not end in ".opf" is returned
/// whole.
QString PackageName(const QString &packagePath);
