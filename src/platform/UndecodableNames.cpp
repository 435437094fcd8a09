#include "platform/UndecodableNames.h"

#include <QFile>

#include <algorithm>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

qsizetype CountUndecodableEntries(
    const QString &folder, const std::function<bool(const QString &name)> &matches, bool withFolders)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder)
    Q_UNUSED(matches)
    Q_UNUSED(withFolders)
    return 0;
#else
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    qsizetype count = 0;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        // Names of plain ASCII always read; only a name with other bytes can fail to, and only those are decoded.
        if (std::all_of(name.cbegin(), name.cend(), [](char c) { return static_cast<uchar>(c) < 0x80; }))
            continue;
        const QString text = QFile::decodeName(name);
        if (QFile::encodeName(text) == name)
            continue;
        struct stat info;
        if (fstatat(dirfd(dir), entry->d_name, &info, 0) != 0)
            continue;
        if (S_ISDIR(info.st_mode) ? withFolders : S_ISREG(info.st_mode) && matches(text))
            ++count;
    }
    closedir(dir);
    return count;
#endif
}
