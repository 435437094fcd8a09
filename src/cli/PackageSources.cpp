#include "cli/PackageSources.h"

#include "cli/CliConfig.h"
#include "platform/FileSystem.h"
#include "platform/SortedListModel.h"
#include "platform/UndecodableNames.h"
#include "queue/PackageQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Takes one path; returns what is wrong with it, or an empty string.
QString takePath(const QString &given, TPackageSources &sources)
{
    const QString path = CommandLinePath(given);
    const QFileInfo info(path);
    if (info.isDir()) {
        sources.folders << IncludeTrailingPathDelimiter(path);
        return QString();
    }
    if (!info.exists()) {
        // A name given as bytes that are no text here reaches Qt with replacement characters, and names nothing.
        if (given.contains(QChar::ReplacementCharacter))
            return QStringLiteral("no such file or folder: %1 (a name that is not text in this system's encoding "
                                  "cannot be handed to quarVEL: rename it)")
                .arg(given);
        return QStringLiteral("no such file or folder: %1").arg(given);
    }
    if (!info.isFile() || !path.endsWith(QStringLiteral(".opf"), Qt::CaseInsensitive))
        return QStringLiteral("not a package file (.opf) or a folder: %1").arg(given);
    sources.packages << path;
    return QString();
}

} // namespace

QString CollectSources(const TCliOptions &options, TPackageSources &sources)
{
    for (const QString &path : options.paths) {
        const QString problem = takePath(path, sources);
        if (!problem.isEmpty())
            return problem;
    }
    if (options.fromFile.isEmpty())
        return QString();

    QFile list;
    const bool standardInput = options.fromFile == QLatin1String("-");
    const bool opened = standardInput
        ? list.open(stdin, QIODevice::ReadOnly)
        : (list.setFileName(CommandLinePath(options.fromFile)), list.open(QIODevice::ReadOnly));
    if (!opened)
        return QStringLiteral("--from: cannot read %1").arg(options.fromFile);
    const QString name = standardInput ? QStringLiteral("standard input") : options.fromFile;
    int number = 0;
    // Read to its end whatever the file is: a pipe, a FIFO or a process substitution has nothing to read at first,
    // which atEnd() would take for the end. A read that returns nothing is the end (every line read holds at least
    // its line break, or text); a line longer than any path is refused, so an endless file without line breaks
    // cannot take all memory.
    constexpr qint64 LongestLine = 64 * 1024;
    for (;;) {
        QByteArray line = list.readLine(LongestLine + 2);
        if (line.isEmpty())
            break;
        ++number;
        if (line.size() > LongestLine && !line.endsWith('\n'))
            return QStringLiteral("--from %1, line %2: longer than %3 bytes, no path")
                .arg(name, QString::number(number), QString::number(LongestLine));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Blank lines are no paths: a list written by a script often ends in one.
        if (line.trimmed().isEmpty())
            continue;
        if (!IsTextName(line))
            return QStringLiteral("--from %1, line %2: %3 is not text in this system's encoding, and such a name "
                                  "cannot be handed to quarVEL: rename it")
                .arg(name, QString::number(number), EscapedName(line));
        const QString problem = takePath(QString::fromLocal8Bit(line), sources);
        if (!problem.isEmpty())
            return QStringLiteral("--from %1, line %2: %3").arg(name, QString::number(number), problem);
    }
    if (list.error() != QFileDevice::NoError)
        return QStringLiteral("--from: cannot read %1").arg(name);
    return QString();
}

TGathered GatherPackages(const TPackageSources &sources, bool includeSubfolders, TSortedListModel &queue)
{
    const QString here = QDir::currentPath();
    TGathered gathered;
    gathered.found = sources.packages.size();
    // As the window takes them: package files as Add package(s) adds them, folders as Add folder imports them.
    AddPackages(queue, sources.packages);
    const bool stop = false;
    for (const QString &folder : sources.folders) {
        TFolderImport imported = ImportPackageFolder(queue, folder, includeSubfolders, {}, stop);
        gathered.found += imported.found + imported.unnamableFiles.size();
        gathered.unnamable << std::move(imported.unnamableFiles);
    }
    // The search moves the current directory; the compilers start where the user started the command.
    QDir::setCurrent(here);
    return gathered;
}
