#pragma once
#include <QList>
#include <QStringList>
#include <QUrl>

// What the package list can take of the files and folders handed to it by a drop or the open-file dialog.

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

/// Of `paths` chosen in the open-file dialog, those that are there but are no files: folders and special files
/// (pipes, sockets, devices). A compiler cannot read a folder, and would wait for ever on a pipe. Folders shared by
/// many of the paths are listed once, as for a drop.
QStringList PathsThatAreNoFiles(const QStringList &paths);

/// The notice for chosen `paths` that are no files and were not queued.
QString NoFilesMessage(const QStringList &paths);
