#include "logs/ErrorLogs.h"

#include "logs/ErrorLogNames.h"
#include "platform/StringList.h"
#include "support/FileSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QLatin1String extension()
{
    return QLatin1String(".err");
}

} // namespace

QString ErrorLogEntry(const QString &fileName)
{
    if (fileName.endsWith(extension(), Qt::CaseInsensitive))
        return fileName.chopped(extension().size());
    return fileName;
}

QStringList FindErrorLogs(const QString &folder)
{
    QList<TFoundFile> found;
    FindFiles(folder, QStringLiteral("*.err"), found);
    QStringList entries;
    entries.reserve(found.size());
    for (const TFoundFile &file : std::as_const(found))
        entries.append(ErrorLogEntry(file.FileName));
    return entries;
}

QString ErrorLogPath(const QString &folder, const QString &entry)
{
    return ErrorLogNames(folder).PathOf(entry);
}

QString DeleteErrorLog(const QString &folder, const QString &entry)
{
    const QString path = ErrorLogPath(folder, entry);
    if (QFile::remove(path)) {
        ErrorLogNames(folder).Changed(path.mid(folder.size()), false);
        return QString();
    }
    // Judged by what is on disk after the attempt, not by why the removal failed.
    const QFileInfo left(path);
    return left.exists() && !left.isDir() ? path : QString();
}

QString CannotDeleteReport(const QStringList &paths)
{
    QStringList lines;
    lines.reserve(paths.size());
    for (const QString &path : paths)
        lines.append(QStringLiteral("Cannot delete file %1").arg(path));
    return lines.join(QLatin1String("\r\n"));
}

QString ReadErrorLogText(const QString &path)
{
    TStringList lines;
    lines.LoadFromFile(path);
    qsizetype size = 0;
    for (const QString &line : lines.Lines())
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString &line : lines.Lines()) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}
