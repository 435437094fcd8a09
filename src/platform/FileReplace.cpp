#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h names its own ReplaceFile as a macro (ReplaceFileW): without this, the function defined here would be
// ReplaceFileW to the linker while its callers, which see no windows.h, ask for ReplaceFile.
#undef ReplaceFile
#else
#include <cstdio>
#endif

bool ReplaceFile(const QString &source, const QString &target)
{
#ifdef Q_OS_WIN
    const QString from = QDir::toNativeSeparators(source);
    const QString to = QDir::toNativeSeparators(target);
    return MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()), reinterpret_cast<const wchar_t *>(to.utf16()),
               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        != 0;
#else
    // rename() replaces the target atomically on every POSIX file system.
    return std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0;
#endif
}
