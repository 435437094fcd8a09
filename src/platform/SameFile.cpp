#include "platform/SameFile.h"

#include <optional>
#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <QFile>
#include <sys/stat.h>
#endif

namespace {

// The device and file id of the file at `path`, or nothing when there is none.
std::optional<std::pair<quint64, quint64>> fileIdOf(const QString &path)
{
#ifdef Q_OS_WIN
    // Opened for no access at all, so that a compiler holding the file does not stop the look.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool read = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!read)
        return std::nullopt;
    return std::pair<quint64, quint64>(
        info.dwVolumeSerialNumber, (static_cast<quint64>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
#else
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino));
#endif
}

} // namespace

bool MayBeSameFile(const QString &a, const QString &b)
{
    const auto first = fileIdOf(a);
    if (!first)
        return true;
    const auto second = fileIdOf(b);
    return !second || *first == *second;
}
