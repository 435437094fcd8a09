/*
 * Takes a snapshot of a file's metadata without reading its content, through a handle on Windows
 * and stat elsewhere. A look that fails returns the default identity, so two failed looks compare
 * equal.
 */
#include "printrun/FileIdentity.h"

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QFile>
#include <sys/stat.h>
#endif

TFileIdentity FileIdentityOf(const QString &path)
{
    TFileIdentity identity;
#ifdef Q_OS_WIN
    // Opened for no access at all, so a compiler holding the file open does not stop the look.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    // The reason is not kept: a file that may not be opened looks the same as one that does not
    // exist.
    if (file == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (GetFileInformationByHandle(file, &info)) {
        // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
        // High 1 and low 5 give 4294967301.
        const auto join = [](DWORD high, DWORD low) { return (static_cast<quint64>(high) << 32) | low; };
        identity.exists = true;
        identity.size = static_cast<qint64>(join(info.nFileSizeHigh, info.nFileSizeLow));
        // FILETIME counts 100 ns steps.
        identity.modifiedNs
            = static_cast<qint64>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)) * 100;
        // This structure carries no status-change time, so the modification time fills both
        // fields.
        identity.changedNs = identity.modifiedNs;
        identity.device = info.dwVolumeSerialNumber;
        identity.fileId = join(info.nFileIndexHigh, info.nFileIndexLow);
    }
    CloseHandle(file);
#else
    struct stat info = {};
    // stat follows symbolic links, so the identity is that of the target.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.size = static_cast<qint64>(info.st_size);
    // Widened before multiplying, so that a narrow time_t cannot overflow: 2 s and 5 ns give
    // 2000000005.
    identity.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changedNs = static_cast<qint64>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    identity.device = static_cast<quint64>(info.st_dev);
    identity.fileId = static_cast<quint64>(info.st_ino);
#endif
    return identity;
}
