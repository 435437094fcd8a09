#include "queue/PackageQueue.h"

#include "platform/SameFile.h"
#include "platform/SortedListModel.h"
#include "platform/TextStore.h"
#include "support/FileSearch.h"

#include <QDir>

QString PackageMask()
{
    return QStringLiteral("*.opf");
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

void UsePackageIdentity(TSortedListModel &packages)
{
    if (!packages.HasSameEntry())
        packages.SetSameEntry(&MayBeSameFile);
}

QString QueuedPackagePath(const QString &path)
{
    // Only the separators: resolving "..", which the system does through links, could name another file.
    return QDir::toNativeSeparators(path);
}

int AddPackages(TSortedListModel &packages, QStringList paths)
{
    UsePackageIdentity(packages);
    for (QString &path : paths)
        path = QueuedPackagePath(path);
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
    UsePackageIdentity(packages);
    TFolderImport result;
    result.unnamable
        = FindFileNames(folder, PackageMask(), includeSubfolders, gather, status, stop, &result.unnamableFiles);
    result.found = static_cast<int>(paths.Count());
    // One batch after the walk, not one entry per file: the list stays as it is while the walk lets other
    // commands run, and a path that another command added meanwhile is simply a duplicate here.
    result.added = packages.AddBatch(std::move(paths), true);
    return result;
}
