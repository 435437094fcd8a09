#include "cli/ShardSources.h"

#include "platform/SortedListModel.h"
#include "queue/PackageQueue.h"

#include <QDir>
#include <QFile>

namespace {

// Moves the packages of `found` that `seen` does not hold and `shard` holds (placed under `argument`; empty for
// package files, which are placed by their names) into `queue`, and records all of them as seen when `remember`.
void takeShard(const TSortedListModel &found, const QString &argument, const TShard &shard, TSortedListModel &seen,
    bool remember, TSortedListModel &queue)
{
    QStringList held;
    QStringList fresh;
    const int count = found.Count();
    for (int row = 0; row < count; ++row) {
        QString path = found.Item(row);
        if (seen.Count() > 0 && seen.Find(path) >= 0)
            continue;
        const bool holds = shard.Holds(argument, path);
        if (remember)
            fresh << path;
        if (holds)
            held << std::move(path);
    }
    AddPackages(queue, std::move(held));
    if (remember)
        seen.AddBatch(std::move(fresh), true);
}

// Keeps of `imported`'s package files whose names are no text those of `shard`, placed by their bytes below
// `folder`, as a package with a name is placed by its path below it.
void takeUnnamable(TFolderImport &imported, const QString &folder, const TShard &shard, TGathered &gathered)
{
    gathered.found += imported.found + imported.unnamableFiles.size();
    const QByteArray prefix = QFile::encodeName(folder);
    for (QByteArray &path : imported.unnamableFiles) {
        const QByteArrayView key
            = path.startsWith(prefix) ? QByteArrayView(path).sliced(prefix.size()) : QByteArrayView(path);
        if (shard.HoldsKey(key))
            gathered.unnamable << std::move(path);
    }
}

} // namespace

TGathered GatherShard(
    const TPackageSources &sources, bool includeSubfolders, const TShard &shard, TSortedListModel &queue)
{
    const QString here = QDir::currentPath();
    const bool stop = false;
    TGathered gathered;
    gathered.found = sources.packages.size();
    const qsizetype arguments = (sources.packages.isEmpty() ? 0 : 1) + sources.folders.size();
    if (arguments == 1 && queue.Count() == 0) {
        // One argument, the usual case (the catalogue's folder): searched straight into the queue, which then drops
        // the packages of other shards in one pass, instead of sorting the shard's packages a second time.
        QString argument;
        if (!sources.packages.isEmpty()) {
            AddPackages(queue, sources.packages);
        } else {
            argument = sources.folders.constFirst();
            TFolderImport imported = ImportPackageFolder(queue, argument, includeSubfolders, {}, stop);
            takeUnnamable(imported, argument, shard, gathered);
        }
        QList<int> others;
        TTextStore::TBuffer buffer;
        const int count = queue.Count();
        for (int row = 0; row < count; ++row) {
            if (!shard.Holds(argument, queue.View(row, buffer)))
                others << row;
        }
        queue.DeleteRows(std::move(others));
        QDir::setCurrent(here);
        return gathered;
    }

    // Every package found so far, in or out of the shard: only needed while another argument may yield it again.
    TSortedListModel seen;
    UsePackageIdentity(seen);
    qsizetype taken = 0;
    if (!sources.packages.isEmpty()) {
        // Files equal without regard to letter case are one package, as in the queue, when they are one file: the
        // first spelling is kept before it is placed.
        TSortedListModel files;
        AddPackages(files, sources.packages);
        takeShard(files, QString(), shard, seen, ++taken < arguments, queue);
    }
    for (const QString &folder : sources.folders) {
        TSortedListModel found;
        TFolderImport imported = ImportPackageFolder(found, folder, includeSubfolders, {}, stop);
        takeUnnamable(imported, folder, shard, gathered);
        takeShard(found, folder, shard, seen, ++taken < arguments, queue);
    }
    // The search moves the current directory; the compilers start where the user started the command.
    QDir::setCurrent(here);
    return gathered;
}
