#pragma once
#include "logs/PackagePathMap.h"

#include <QList>
#include <QString>
#include <QStringList>

// Bringing the error logs of several logs folders (one per shard of a catalogue compiled on many machines) into
// one folder that the window lists as it lists its own: each error log keeps its text byte for byte and gets an
// entry by the index's own rules, and its line in the index ties it to its package, so that Queue Again works.

/// What a merge did. Every error log found in a source is counted once, in one of the first five counts.
struct TErrorLogMerge
{
    int added = 0; ///< copied in under an entry of their own
    int replaced = 0; ///< copied in over an older error log of the same package
    int unchanged = 0; ///< already there: the same package's error log with the same bytes
    int superseded = 0; ///< left out: the same package's error log already there is as new or newer
    int failed = 0; ///< could not be merged (see problems)
    int renamed = 0; ///< of those added or replaced: under another entry than in their source (a clash)
    int withoutPackage = 0; ///< of those added: their source's index names no package for them
    QStringList skipped; ///< sources passed over because they are the folder merged into
    /// "*.err" names in a source that are no regular file there (a link, a pipe, a device): not merged, not read
    QStringList passedOver;
    QStringList problems; ///< one message per thing that went wrong: a source that cannot be read, a file

    int Merged() const { return added + replaced; }
};

/// Merges the error logs of each folder of `sources`, in the order given, into the folder `into` (made when
/// missing). Each error log (a "*.err" regular file that is not hidden; a link is never followed) keeps its bytes and
/// its modification time. Its package, as its source's index names it and rewritten by `maps`, decides where it goes:
/// - an error log of that package with the same bytes already there: nothing is done (merging a source twice
///   adds nothing);
/// - an older error log of that package there: replaced under its entry; a newer or equally old one: kept, and
///   this one left out (the later failure of a package is the one that counts, as in a print run);
/// - otherwise: a new entry by TErrorLogIndex::EntryFor, and its line in the index.
/// An error log whose source names no package keeps its entry when that is free (or is already there with the
/// same bytes); otherwise it gets one distinguished by the source folder's name, and no line. An error log that
/// is in `into` already is never replaced by one of another package. Problems are collected, not thrown: a
/// source that cannot be read is passed over whole, a file that cannot be copied by itself.
TErrorLogMerge MergeErrorLogs(const QString &into, const QStringList &sources, const QList<TPathMap> &maps = {});
