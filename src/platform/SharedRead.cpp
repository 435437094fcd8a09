/*
 * Gives several threads positioned reads of one open file. Open admits only what passes its kind
 * test and hands the system handle to a shared object, whose destructor closes it when the last
 * owner lets go. ReadAt and Size work from that handle and never from the path, so they stay with
 * the file first opened even if its name passes to another. The handle is the only state and does
 * not change after construction, so no lock is needed.
 */
#include "platform/SharedRead.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::shared_ptr<TSharedFile> TSharedFile::Open(const QString &path)
{
#ifdef Q_OS_WIN
    // Shared for deleting too, which QFile does not do: a replacement may take the file's name while it is open.
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    // Pipes and consoles are not disk files. A folder has already failed above, since CreateFileW
    // opens one only with FILE_FLAG_BACKUP_SEMANTICS.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::shared_ptr<TSharedFile>(new TSharedFile(reinterpret_cast<qintptr>(handle)));
#else
    // Without waiting for a writer, should the name be a pipe's.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    // Opening a folder read-only succeeds on POSIX, so the kind is checked on the descriptor,
    // which must be closed on refusal because no object owns it yet.
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    return std::shared_ptr<TSharedFile>(new TSharedFile(descriptor));
#endif
}

TSharedFile::TSharedFile(qintptr handle)
    : m_handle(handle)
{
}

TSharedFile::~TSharedFile()
{
#ifdef Q_OS_WIN
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    ::close(static_cast<int>(m_handle));
#endif
}

qint64 TSharedFile::ReadAt(qint64 offset, char *data, qint64 size) const
{
    if (offset < 0 || size < 0)
        return -1;
    qint64 done = 0;
    // One call may return less than asked, so reading goes on until size is met or nothing comes.
    // Asking for 100 bytes at offset 950 of a 1000-byte file gets 50, then the end, and returns
    // 50. An error returns -1 even when earlier rounds have filled part of data.
    while (done < size) {
        // A read at a given offset leaves no position behind, so threads reading at once never disturb each other.
#ifdef Q_OS_WIN
        const qint64 at = offset + done;
        OVERLAPPED place = {};
        // The 64-bit offset travels as two halves: 5368709120 (5 GiB) becomes OffsetHigh 1 and
        // Offset 1073741824.
        place.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        // ReadFile takes a 32-bit count, so a round asks for at most 1 GiB and the loop fetches
        // the rest.
        const DWORD wanted = static_cast<DWORD>(std::min<qint64>(size - done, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(m_handle), data + done, wanted, &got, &place)) {
            // With an explicit offset, reading at or past the end fails with this code instead of
            // returning zero bytes.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
#else
        const ssize_t got = ::pread(static_cast<int>(m_handle), data + done, static_cast<size_t>(size - done),
            static_cast<off_t>(offset + done));
        if (got < 0) {
            // A signal interrupted the call before any data came; done is unchanged, so the same
            // place is read again.
            if (errno == EINTR)
                continue;
            return -1;
        }
#endif
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

qint64 TSharedFile::Size() const
{
#ifdef Q_OS_WIN
    LARGE_INTEGER size = {};
    return GetFileSizeEx(reinterpret_cast<HANDLE>(m_handle), &size) ? size.QuadPart : -1;
#else
    struct stat status = {};
    return ::fstat(static_cast<int>(m_handle), &status) == 0 ? static_cast<qint64>(status.st_size) : -1;
#endif
}
