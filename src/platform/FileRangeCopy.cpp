#include "platform/FileRangeCopy.h"

#include <QFileDevice>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <unistd.h>
#endif

qint64 CopyFileRange(QFileDevice &from, qint64 fromOffset, QFileDevice &to, qint64 toOffset, qint64 length)
{
#ifdef Q_OS_LINUX
    const int in = from.handle();
    const int out = to.handle();
    if (in < 0 || out < 0)
        return 0;
    loff_t inOffset = fromOffset;
    loff_t outOffset = toOffset;
    qint64 copied = 0;
    while (copied < length) {
        const ssize_t done = copy_file_range(in, &inOffset, out, &outOffset, static_cast<size_t>(length - copied), 0);
        if (done < 0 && errno == EINTR)
            continue;
        // An error (another file system, one that does not allow it, an old system) or the end of `from`.
        if (done <= 0)
            break;
        copied += done;
    }
    return copied;
#else
    Q_UNUSED(from);
    Q_UNUSED(fromOffset);
    Q_UNUSED(to);
    Q_UNUSED(toOffset);
    Q_UNUSED(length);
    return 0;
#endif
}
