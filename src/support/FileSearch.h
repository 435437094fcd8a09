#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// One file found by a search.
struct TFoundFile
{
    QString FileName; // the name without any folder, as the listing gives it
    QString Folder; // the folder holding the file, ending in the native separator: Folder + FileName is the path
    qint32 Size = 0; // the low 32 bits of the size in bytes
    double TimeStamp = 0; // last write in local time, rounded down to an even second, in days since 1899-12-30
};
// Plain data over implicitly shared strings: a growing result list may move records as raw memory.
Q_DECLARE_TYPEINFO(TFoundFile, Q_RELOCATABLE_TYPE);

/// Appends a record for every plain file of `folder` whose name matches `mask` ("*" any run of characters, "?" one
/// character, letter case ignored). Hidden files, special files and folders are left out; records already in
/// `result` stay in front. Makes `folder` the current directory; when it cannot be entered, shows "Drive is not
/// ready or unavailable." and still lists it by its full path (which finds nothing when it is gone).
void FindFiles(const QString &folder, const QString &mask, QList<TFoundFile> &result);

/// As FindFiles, for `folder` and every subfolder that is neither hidden nor special, depth first: a folder's own
/// files come before its subfolders, each in order of name. Before each subfolder is entered, `status` (when given)
/// receives the folder being walked and the number of records now in `result`, and pending events are processed,
/// so other commands can run meanwhile; `stop`, once set, ends the walk. A folder reached twice (through a link) is
/// walked once. Leaves the current directory at `folder`; when `folder` cannot be entered, shows "Drive is not ready
/// or unavailable.", appends nothing and leaves the current directory as it was.
void FindFilesRecursive(const QString &folder, const QString &mask, QList<TFoundFile> &result,
    const std::function<void(const QString &)> &status, const bool &stop);

/// Receives the matching files of one folder: the folder, ending in the native separator, and the names of its
/// files in order.
using TFolderFiles = std::function<void(const QString &folder, const QStringList &fileNames)>;

/// The search of FindFiles (`recursive` off) or FindFilesRecursive (on), for callers that need only the paths of
/// perhaps many thousand files: no record is made and no size or time is read; each folder's matching files go to
/// `found` as the folder is listed. Order, status texts (counting the files found by this call), event processing,
/// stop flag, message and current directory are those of the two searches. Returns how many matching files and
/// subfolders were left out because their names are no text in the local encoding (bytes that are not UTF-8 here):
/// such a name reaches no file, and could not be handed to anyone. `unnamableFiles`, when given, receives the full
/// paths (bytes) of the matching files among them and of those below such subfolders (FindUndecodableEntries).
qsizetype FindFileNames(const QString &folder, const QString &mask, bool recursive, const TFolderFiles &found,
    const std::function<void(const QString &)> &status, const bool &stop, QList<QByteArray> *unnamableFiles = nullptr);
