/*
 * Vets a path before its content is used and reports the outcome as text, where an empty string
 * means success. OpenRegularFile tests kind and size and leaves the caller's QFile open,
 * ReadRegularFile builds on it and counts the bytes again while reading, and CannotOpenMessage
 * turns the reason into a full message. The wording carries meaning: IsRefusal looks for a leading
 * "is ", so a reworded reason can change what the user is told.
 */
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString tooLarge(qint64 limit)
{
    // Whole megabytes, rounded down: 4194304 gives "4 MB", 1572864 gives "1 MB", and 1000 stays in
    // bytes.
    return limit >= 1024 * 1024 ? QStringLiteral("is larger than %1 MB").arg(limit / (1024 * 1024))
                                : QStringLiteral("is larger than %1 bytes").arg(limit);
}

} // namespace

QString OpenRegularFile(QFile &file, qint64 limit, bool followLinks)
{
    const QString path = file.fileName();
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone passes here by isSymLink() and is
    // turned down below as not regular.
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("does not exist");
    if (info.isDir() && !(!followLinks && (info.isSymLink() || info.isJunction())))
        return QStringLiteral("cannot be read (it is a folder)");
    if ((!followLinks && (info.isSymLink() || info.isJunction())) || !info.isFile())
        return QStringLiteral("is not a regular file");
    if (limit >= 0 && info.size() > limit)
        return tooLarge(limit);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    return QString();
#else
    // Opened without waiting: a pipe with no writer would otherwise block the open itself. The kind is then taken
    // from the open file.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ELOOP comes from O_NOFOLLOW meeting a link at the end of the path, and also from links
        // that form a loop when they are followed.
        if (errno == ENOENT)
            return QStringLiteral("does not exist");
        if (errno == ELOOP)
            return QStringLiteral("is not a regular file (it is a symbolic link)");
        return QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat status = {};
    QString problem;
    if (::fstat(fd, &status) != 0)
        problem = QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    else if (S_ISDIR(status.st_mode))
        // A folder in the place of a file is an ordinary failure to open it, as it always was.
        problem = QStringLiteral("cannot be read (it is a folder)");
    else if (!S_ISREG(status.st_mode))
        problem = QStringLiteral("is not a regular file");
    else if (limit >= 0 && status.st_size > limit)
        problem = tooLarge(limit);
    // Non-blocking mode served only the open, so it is cleared before QFile takes over. On success
    // AutoCloseHandle makes QFile the owner of the descriptor, hence the return that skips the
    // close below.
    if (problem.isEmpty()) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            problem = QStringLiteral("cannot be read (%1)").arg(file.errorString());
        else
            return QString();
    }
    ::close(fd);
    return problem;
#endif
}

QString ReadRegularFile(const QString &path, qint64 limit, QByteArray &bytes, bool followLinks)
{
    QFile file(path);
    const QString problem = OpenRegularFile(file, limit, followLinks);
    if (!problem.isEmpty())
        return problem;
    // Cleared only once the file is open: a refused open leaves the caller's bytes as they were,
    // while a later failure leaves the part already read.
    bytes.clear();
    constexpr qint64 Chunk = qint64 { 1 } << 20;
    for (;;) {
        // Asks for one byte beyond the limit to notice growth. With a limit of 10, a file of 10
        // bytes leaves want at 1 and the next read finds the end; an 11th byte brings want to 0
        // and the file is refused.
        const qint64 want = limit >= 0 ? std::min(Chunk, limit + 1 - bytes.size()) : Chunk;
        if (want <= 0)
            return tooLarge(limit);
        const QByteArray piece = file.read(want);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    // An empty piece ends the loop at the end of the file and on a read error alike; only the
    // error state tells them apart.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    return QString();
}

QString CannotOpenMessage(const QString &path, const QString &why)
{
    const QString message = QStringLiteral("Cannot open file %1").arg(path);
    return IsRefusal(why) ? message + QStringLiteral(": it ") + why : message;
}

bool IsRegularFileItself(const QString &path)
{
    // isFile() follows links and is true for a link to a regular file, so links need a test of
    // their own.
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink()
#ifdef Q_OS_WIN
        && !info.isJunction()
#endif
        ;
}
