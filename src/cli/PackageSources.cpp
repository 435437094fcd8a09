#include "cli/PackageSources.h"

#include "cli/CliConfig.h"
#include "platform/FileSystem.h"
#include "platform/SortedListModel.h"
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
    if (!info.exists())
        return QStringLiteral("no such file or folder: %1").arg(given);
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
    while (!list.atEnd()) {
        QByteArray line = list.readLine();
        ++number;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Blank lines are no paths: a list written by a script often ends in one.
        if (line.trimmed().isEmpty())
            continue;
        const QString problem = takePath(QString::fromLocal8Bit(line), sources);
        if (!problem.isEmpty())
            return QStringLiteral("--from %1, line %2: %3").arg(name, QString::number(number), problem);
    }
    return QString();
}

void GatherPackages(const TPackageSources &sources, bool includeSubfolders, TSortedListModel &queue)
{
    const QString here = QDir::currentPath();
    // As the window takes them: package files as Add package(s) adds them, folders as Add folder imports them.
    AddPackages(queue, sources.packages);
    const bool stop = false;
    for (const QString &folder : sources.folders)
        ImportPackageFolder(queue, folder, includeSubfolders, {}, stop);
    // The search moves the current directory; the compilers start where the user started the command.
    QDir::setCurrent(here);
}
