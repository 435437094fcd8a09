#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// What a change check needs from the file system, with paths as the system's own bytes (names need not be text):
// an entry's kind and stamps without following a link, a folder's names, a link's target, a file's bytes read
// without following a link and without waiting on a pipe.

/// What is at a path, the link itself rather than what it leads to.
enum class TEntryKind : char
{
    Missing = 'm',
    File = 'f',
    Folder = 'd',
    Link = 'l',
    Other = 'o', ///< a pipe, socket or device: never read
};

/// An entry's kind and stamps: its size, its modification and status-change times at the file system's full
/// precision, and its file id (device and inode here; on Windows the status-change time is the modification time
/// and the id is 0). Two stamps that are equal and old enough mean the same content, as a version control index
/// takes them.
struct TEntryStat
{
    TEntryKind kind = TEntryKind::Missing;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 device = 0;
    quint64 fileId = 0;

    bool operator==(const TEntryStat &) const = default;
};

/// The entry at `path`, never through a link at its end.
TEntryStat StatEntry(const QByteArray &path);
/// The names in `folder` ("." and ".." left out), every name the system has, text or not. False when the folder
/// cannot be listed.
bool ListFolder(const QByteArray &folder, QList<QByteArray> &names);
/// Where the link at `path` leads, as written in it; empty when it is no link.
QByteArray LinkTarget(const QByteArray &path);
/// The path with every link and "." or ".." resolved; empty when some part of it does not exist.
QByteArray RealPath(const QByteArray &path);
/// Reads the plain file at `path` a piece at a time into `take`, without following a link at its end and
/// without opening a pipe or device. `stat` gets the stamps of the file as opened. False when it is no plain file
/// or cannot be read in full.
bool ReadPlainFile(
    const QByteArray &path, const std::function<void(const char *data, qsizetype size)> &take, TEntryStat &stat);
/// The time now, in nanoseconds since 1970 (as file times count).
qint64 NowNs();

/// A path in the system's bytes, and back.
QByteArray NativeBytes(const QString &path);
QString PathText(const QByteArray &path);
