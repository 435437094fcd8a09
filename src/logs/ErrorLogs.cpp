/*
 * Maps list entries to error log files on disk and back, deletes those files, and turns their
 * bytes into text for the viewer. Lookup and deletion share the per-folder name cache behind
 * ErrorLogNames, so a successful deletion is reported there at once. Both ways of reading text end
 * in joinedLines, which gives every line the same CR LF ending.
 */
#include "logs/ErrorLogs.h"

#include "logs/ErrorLogNames.h"
#include "platform/FileError.h"
#include "platform/StringList.h"
#include "platform/TextLines.h"
#include "platform/TextScan.h"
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
        // PathOf returns the folder prefix followed by the name as spelled on disk, so cutting off
        // the prefix leaves the exact spelling the cache must drop: with "logs/" and
        // "logs/Book.ERR", that is "Book.ERR", even when the entry was "book".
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

namespace {

QString joinedLines(const QStringList &lines)
{
    // Adds up the final length first, two extra per line for CR LF, so the text is allocated once:
    // "ab" and "c" need 4 + 3 = 7.
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

} // namespace

QString ReadErrorLogText(const QString &path)
{
    TStringList lines;
    lines.LoadFromFile(path);
    return joinedLines(lines.Lines());
}

QString ErrorLogText(const QByteArray &bytes)
{
    return joinedLines(SplitTextLines(bytes));
}

std::optional<QString> ReadErrorLogForBox(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError::CannotOpen(path);
    if (file.size() > ErrorLogBoxBytes)
        return std::nullopt;
    // At most one byte past the limit: a file that grows after its size was asked goes to the large view too.
    const QByteArray bytes = file.read(ErrorLogBoxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw EFileError::CannotOpen(path);
    if (bytes.size() > ErrorLogBoxBytes)
        return std::nullopt;
    const char *const end = FindNul(bytes.begin(), bytes.end());
    for (const char *line = bytes.begin(); line < end;) {
        bool nonAscii = false;
        const char *brk = FindLineBreak(line, end, nonAscii);
        // The length excludes the break, so 8192 bytes still fit and 8193 do not.
        if (brk - line > ErrorLogBoxLineBytes)
            return std::nullopt;
        // Stepping one byte past a CR that an LF follows leaves an empty line, which cannot exceed
        // the limit.
        line = brk + 1;
    }
    return ErrorLogText(bytes);
}
