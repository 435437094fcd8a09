#pragma once
#include <QString>

#include <functional>

/// The entries of `folder` whose names are no text in the local encoding (on Linux: bytes that are not UTF-8).
/// Qt's listings leave such entries out, having no name for them, and no path built from a name reaches them; this
/// counts them, so that a search can say what it could not take. Counted are the plain files whose names (as far
/// as they can be read) satisfy `matches`, and, when `withFolders` is on, the folders; hidden entries (dot-names)
/// are not. Where every name is text (Windows), and for a folder that cannot be read, the count is 0.
qsizetype CountUndecodableEntries(
    const QString &folder, const std::function<bool(const QString &name)> &matches, bool withFolders);
