#pragma once
#include "cli/Options.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TSortedListModel;

/// The packages and folders named on the command line (PATH arguments and the --from file), checked but not
/// searched yet.
struct TPackageSources
{
    QStringList packages; ///< package files, full paths in native form
    QStringList folders; ///< folders to search, full paths in native form ending in the separator
};

/// Reads the PATH arguments and the --from file (standard input for "-") into `sources`. Each path must be an existing
/// package file (its name ending in ".opf", any letter case) or folder; relative paths are taken from the current
/// directory. Returns what is wrong (naming the path, and the --from line), or an empty string.
QString CollectSources(const TCliOptions &options, TPackageSources &sources);

/// What a search of the sources found besides the packages it queued.
struct TGathered
{
    /// Package files found, duplicates and the packages of other shards included, and those of `unnamable`: 0
    /// when the sources hold no package at all.
    qsizetype found = 0;
    /// The full paths (bytes) of package files whose names, or whose folders' names, are no text in the local
    /// encoding: no path in the queue can name them, and no compiler can be handed one (of the shard, when one
    /// is asked for; placed by the bytes of their paths below the folder searched).
    QList<QByteArray> unnamable;
};

/// Adds the packages and the package files of the folders (searched as Add folder searches, with their subfolders
/// when `includeSubfolders`) to `queue`: sorted and without duplicates, exactly as the window's queue takes them.
/// The current directory is as before afterwards.
TGathered GatherPackages(const TPackageSources &sources, bool includeSubfolders, TSortedListModel &queue);
