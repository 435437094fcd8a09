#include "platform/FileLock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <string>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

TFileLock::TFileLock(QString path, qintptr handle)
    : m_path(std::move(path))
    , m_handle(handle)
{
}

#ifdef Q_OS_WIN

std::unique_ptr<TFileLock> TFileLock::TryTake(const QString &path, TOutcome &outcome, QString *error)
{
    const std::wstring native = QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')).toStdWString();
    // Shared for reading, writing and deleting: only the byte-range lock below excludes. The handle is not
    // inheritable, and the system drops the lock with the process.
    HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        handle = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        outcome = TOutcome::Failed;
        if (error)
            *error = QStringLiteral("Cannot create file %1 (error %2)").arg(path).arg(GetLastError());
        return nullptr;
    }
    OVERLAPPED overlapped = {};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) {
        const DWORD code = GetLastError();
        CloseHandle(handle);
        outcome = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? TOutcome::Held : TOutcome::Failed;
        if (error && outcome == TOutcome::Failed)
            *error = QStringLiteral("Cannot lock file %1 (error %2)").arg(path).arg(code);
        return nullptr;
    }
    outcome = TOutcome::Taken;
    return std::unique_ptr<TFileLock>(new TFileLock(path, reinterpret_cast<qintptr>(handle)));
}

TFileLock::~TFileLock()
{
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

#else

std::unique_ptr<TFileLock> TFileLock::TryTake(const QString &path, TOutcome &outcome, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    // Close-on-exec: a compiler started while the lock is held must not keep it after this process has gone.
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        outcome = TOutcome::Failed;
        if (error)
            *error
                = QStringLiteral("Cannot create file %1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // flock() belongs to the open file itself, so closing some other descriptor of the same file elsewhere in the
    // program never drops it, and two TFileLock objects of one process exclude each other as two processes do.
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int code = errno;
        ::close(fd);
        outcome = code == EWOULDBLOCK ? TOutcome::Held : TOutcome::Failed;
        if (error && outcome == TOutcome::Failed)
            *error = QStringLiteral("Cannot lock file %1 (%2)").arg(path, QString::fromLocal8Bit(std::strerror(code)));
        return nullptr;
    }
    outcome = TOutcome::Taken;
    return std::unique_ptr<TFileLock>(new TFileLock(path, fd));
}

TFileLock::~TFileLock()
{
    ::close(static_cast<int>(m_handle));
}

#endif
