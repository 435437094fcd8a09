#pragma once
#include <QString>

/// The rule by which the queue takes a path as a package: an existing file (not a folder, a pipe, a socket or a
/// device, which a compiler would not read or would wait on for ever) whose name ends in ".opf", in any letter case.
/// Paths read back from a file that others may have written (a queue journal) pass it before they are compiled.
bool IsPackageFile(const QString &path);
