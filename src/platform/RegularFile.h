#pragma once
#include <QByteArray>
#include <QString>

class QFile;

// Opening files that others may have left in a folder: only regular files are read. A pipe, a device or a socket
// named like a report, an index or an error log is refused before anything is read from it, so that a pipe never
// holds the reader up and /dev/zero never fills its memory; and a file larger than its kind can sensibly be is
// refused by its size.

/// Opens `file` (its name set) for reading when it is a regular file of at most `limit` bytes (no limit when
/// negative). A symbolic link is followed unless `followLinks` is false, in which case a link is refused. The check
/// is made on the opened file itself, so the name cannot be swapped for another kind of file in between. Returns an
/// empty string, or why the file was not opened, phrased to follow "it": a refusal ("is not a regular file", "is
/// larger than 4 MB"; see IsRefusal) or a failure to open ("does not exist", "cannot be read (why)").
QString OpenRegularFile(QFile &file, qint64 limit = -1, bool followLinks = true);

/// True when `why` (from OpenRegularFile or ReadRegularFile) refuses the file for its kind or size.
inline bool IsRefusal(const QString &why)
{
    return why.startsWith(QLatin1String("is "));
}

/// The message for a file at `path` that could not be read for `why`: "Cannot open file <path>", followed by ": it
/// <why>" for a refusal.
QString CannotOpenMessage(const QString &path, const QString &why);

/// Reads the whole regular file at `path`, of at most `limit` bytes (a file that grows past it while it is read is
/// refused too), into `bytes`. Returns an empty string, or why it was not read, as OpenRegularFile.
QString ReadRegularFile(const QString &path, qint64 limit, QByteArray &bytes, bool followLinks = true);

/// True when `path` itself (a link not followed) is a regular file.
bool IsRegularFileItself(const QString &path);
