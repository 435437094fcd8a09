#pragma once
#include "cli/Options.h"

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

/// Adds the packages and the package files of the folders (searched as Add folder searches, with their subfolders
/// when `includeSubfolders`) to `queue`: sorted and without duplicates, exactly as the window's queue takes them.
/// The current directory is as before afterwards.
void GatherPackages(const TPackageSources &sources, bool includeSubfolders, TSortedListModel &queue);
