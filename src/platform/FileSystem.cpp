/*
 * Existence tests ask the disk through QFileInfo, while splitting and joining work on the text
 * alone. Both splitters cut at the same delimiter, so folder part and name part joined give the
 * path back. The lookup without letter case lists the folder only after the exact spelling fails.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>

bool FileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QChar PathDelimiter()
{
    return QDir::separator();
}

static bool isDelimiter(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':');
#else
    return c == QLatin1Char('/');
#endif
}

QString IncludeTrailingPathDelimiter(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(PathDelimiter()))
        return folder;
#ifdef Q_OS_WIN
    // Windows takes either slash (Qt writes '/'): a folder that ends in one must not get a second.
    if (folder.endsWith(QLatin1Char('/')))
        return folder;
#endif
    return folder + PathDelimiter();
}

static qsizetype lastDelimiter(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isDelimiter(path.at(i)))
            return i;
    }
    // With -1 the callers' + 1 gives 0: an empty folder part and the whole path as name. For
    // "a/b.txt" the result is 1, which splits into "a/" and "b.txt".
    return -1;
}

QString ExtractFilePath(const QString &path)
{
    return path.left(lastDelimiter(path) + 1);
}

QString ExtractFileName(const QString &path)
{
    return path.mid(lastDelimiter(path) + 1);
}

QString ResolveNameNoCase(const QString &folder, const QString &name)
{
    // Joined as it stands, so a folder that is not empty must end in a separator.
    if (QFileInfo::exists(folder + name))
        return name;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return name;
}
