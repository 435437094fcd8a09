#pragma once
#include <QList>
#include <QStringList>
#include <QUrl>

/// What a drag from a file manager holds that the package list can take: package files to queue as Add
/// package(s) queues them, and folders to import as Add folder imports them.
struct TDroppedItems
{
    QStringList packages; ///< existing files whose name ends in ".opf" (any letter case), in the order dropped
    QStringList folders; ///< existing folders, each ending in the native separator, in the order dropped
    /// Dropped files and folders whose names are no text in the local encoding: they cannot be named to anyone.
    qsizetype unnamable = 0;

    bool IsEmpty() const { return packages.isEmpty() && folders.isEmpty(); }
};

/// Sorts dropped URLs into package files and folders, in native form. Anything else (a file of another kind, a
/// path that no longer exists, a special file, a URL that is not a local file) is left out.
TDroppedItems ClassifyDroppedUrls(const QList<QUrl> &urls);

/// True when at least one of the URLs is a package file or a folder; stops at the first one found, so a drag
/// of many thousand files is judged quickly while it moves.
bool HasUsableDroppedItem(const QList<QUrl> &urls);
