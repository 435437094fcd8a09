/*
 * Reads file metadata, folder listings, link targets and file contents, with a Windows branch
 * built on Qt and a POSIX branch built on system calls. Paths travel as native bytes, which the
 * Windows branch turns into text for Qt and back. In both branches StatEntry and ReadPlainFile
 * fill their result through statOf, so a file looked at and a file read are described alike. Times
 * are nanoseconds since the epoch, as NowNs gives them, and can be compared directly.
 */
#include "platform/FileStat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

QByteArray NativeBytes(const QString &path)
{
    return QFile::encodeName(path);
}

QString PathText(const QByteArray &path)
{
    return QFile::decodeName(path);
}

#ifdef Q_OS_WIN

// Windows: names are always text, so Qt's own file information serves; there is no status-change time or inode
// to be had cheaply, which leaves the content hash to catch a file put back with its old time.
namespace {

TEntryStat statOf(const QFileInfo &info)
{
    TEntryStat stat;
    // Tested first because exists() follows the link: one whose target is gone would otherwise
    // pass for a missing entry.
    if (info.isSymLink())
        stat.kind = TEntryKind::Link;
    else if (!info.exists())
        return stat;
    else if (info.isDir())
        stat.kind = TEntryKind::Folder;
    else if (info.isFile())
        stat.kind = TEntryKind::File;
    else
        stat.kind = TEntryKind::Other;
    stat.size = stat.kind == TEntryKind::File ? info.size() : 0;
    // Qt gives milliseconds, so the last six digits are zeros: 1500 ms becomes 1500000000.
    stat.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stat.changedNs = stat.modifiedNs;
    return stat;
}

} // namespace

TEntryStat StatEntry(const QByteArray &path)
{
    return statOf(QFileInfo(PathText(path)));
}

bool ListFolder(const QByteArray &folder, QList<QByteArray> &names)
{
    QDir dir(PathText(folder));
    if (!dir.exists())
        return false;
    names.clear();
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names << NativeBytes(name);
    return true;
}

QByteArray LinkTarget(const QByteArray &path)
{
    return NativeBytes(QFileInfo(PathText(path)).symLinkTarget());
}

QByteArray RealPath(const QByteArray &path)
{
    return NativeBytes(QFileInfo(PathText(path)).canonicalFilePath());
}

bool ReadPlainFile(
    const QByteArray &path, const std::function<void(const char *data, qsizetype size)> &take, TEntryStat &stat)
{
    const QFileInfo info(PathText(path));
    stat = statOf(info);
    // Here the caller still gets the stat of a link or folder that is turned down; the POSIX
    // branch leaves it at its defaults.
    if (stat.kind != TEntryKind::File)
        return false;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        take(buffer, static_cast<qsizetype>(got));
    }
}

qint64 NowNs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

#else

namespace {

qint64 nanoseconds(const timespec &time)
{
    return static_cast<qint64>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

TEntryStat statOf(const struct stat &info)
{
    TEntryStat stat;
    if (S_ISREG(info.st_mode))
        stat.kind = TEntryKind::File;
    else if (S_ISDIR(info.st_mode))
        stat.kind = TEntryKind::Folder;
    else if (S_ISLNK(info.st_mode))
        stat.kind = TEntryKind::Link;
    else
        stat.kind = TEntryKind::Other;
    // Taken for every kind, folders and links included, where the Windows branch gives 0 for all
    // but plain files.
    stat.size = static_cast<qint64>(info.st_size);
    stat.modifiedNs = nanoseconds(info.st_mtim);
    stat.changedNs = nanoseconds(info.st_ctim);
    stat.device = static_cast<quint64>(info.st_dev);
    stat.fileId = static_cast<quint64>(info.st_ino);
    return stat;
}

} // namespace

TEntryStat StatEntry(const QByteArray &path)
{
    // lstat describes a link itself rather than its target. Any failure, not just a missing entry,
    // gives a default TEntryStat.
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0)
        return TEntryStat();
    return statOf(info);
}

bool ListFolder(const QByteArray &folder, QList<QByteArray> &names)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    names.clear();
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // has to be zero beforehand. When false is returned after an error, names may hold part of the
    // folder.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Skips exactly "." and ".."; names such as ".git" or "..a" are kept.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        names << QByteArray(name);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

QByteArray LinkTarget(const QByteArray &path)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    // readlink writes no terminating zero; the length it returns is the only mark of where the
    // target ends.
    const ssize_t length = ::readlink(path.constData(), target.data(), static_cast<size_t>(target.size()));
    if (length < 0)
        return QByteArray();
    target.truncate(static_cast<qsizetype>(length));
    return target;
}

QByteArray RealPath(const QByteArray &path)
{
    // Given null, realpath allocates the result itself, so it is copied and then freed here. A
    // path that does not exist gives an empty array.
    char *resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray result(resolved);
    ::free(resolved);
    return result;
}

bool ReadPlainFile(
    const QByteArray &path, const std::function<void(const char *data, qsizetype size)> &take, TEntryStat &stat)
{
    stat = TEntryStat();
    // Without following a link, and without waiting for a writer should it be a pipe after all.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    // Asked of the open descriptor, so the kind, size and times belong to the very file being
    // read, even if the path is given to another file meanwhile.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        stat = statOf(info);
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // Zero is the end of the file, a negative count an error. By then take may have
            // received earlier pieces, so the caller must discard them when the result is false.
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            take(buffer, static_cast<qsizetype>(got));
        }
    }
    ::close(fd);
    return ok;
}

qint64 NowNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

#endif
