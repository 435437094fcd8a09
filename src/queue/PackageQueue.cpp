#include "queue/PackageQueue.h"

#include "platform/SortedListModel.h"
#include "platform/TextStore.h"
#include "support/FileSearch.h"

#include <QDir>
#include <QFileInfo>

QString PackageMask()
{
    return QStringLiteral("*.opf");
}

QStringList PathsThatAreNoFiles(const QStringList &paths)
{
    QStringList refused;
    for (const QString &path : paths) {
        // A link counts as what it leads to; a path that is gone is the compiler's to report.
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            refused << path;
    }
    return refused;
}

QString NoFilesMessage(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QDir::toNativeSeparators(path);
    return (paths.size() == 1 ? QStringLiteral("This is not a package file but a folder, a pipe, a socket or a device, "
                                               "and was not queued:")
                              : QStringLiteral("These are not package files but folders, pipes, sockets or devices, "
                                               "and were not queued:"))
        + QStringLiteral("\r\n\r\n") + names.join(QStringLiteral("\r\n"));
}

QString UnnamableMessage(qsizetype count)
{
    if (count <= 0)
        return {};
    return (count == 1 ? QStringLiteral("1 package file or folder was left out: its name is")
                       : QStringLiteral("%1 package files or folders were left out: their names are").arg(count))
        + QStringLiteral(" not text in this system's encoding, so Zembrix cannot hand them to quarVEL. Rename them, "
                         "then add them again.");
}

int AddPackages(TSortedListModel &packages, QStringList paths)
{
    return packages.AddBatch(std::move(paths), true);
}

TFolderImport ImportPackageFolder(TSortedListModel &packages, const QString &folder, bool includeSubfolders,
    const std::function<void(const QString &)> &status, const bool &stop)
{
    // The paths are gathered packed, folder by folder as the search lists them, rather than as a record and a
    // string per file: a library of a hundred thousand packages would otherwise hold its paths three times over
    // at the end of the walk.
    TTextBatch paths;
    const auto gather = [&paths](const QString &here, const QStringList &fileNames) {
        for (const QString &name : fileNames)
            paths.Append(here, name);
    };
    TFolderImport result;
    result.unnamable = FindFileNames(folder, PackageMask(), includeSubfolders, gather, status, stop);
    result.found = static_cast<int>(paths.Count());
    // One batch after the walk, not one entry per file: the list stays as it is while the walk lets other
    // commands run, and a path that another command added meanwhile is simply a duplicate here.
    result.added = packages.AddBatch(std::move(paths), true);
    return result;
}
