#pragma once
#include "platform/FileStat.h"
#include "printrun/ContentHash.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// What goes into a package: the files a compile of it may read, found without trusting the package to list them.
//
// The rule: a package whose folder holds no other package file, anywhere below it, has that folder to itself, and
// every entry under the folder is an input (the usual one-book-per-folder layout: fonts and images that only a
// style sheet names are in it). A package that shares its folder with others has as inputs the files its package
// file names and every file those name in turn (href, src, url(...), @import and the like in markup and style
// sheets), followed to the end. Either way the files those references name outside the folder are inputs too, the
// container files (META-INF) in the package's folder or the folder above it are, and so are names that lead
// nowhere yet: a file that appears there later is a change. A folder's list of names is an input of its own, so a
// file added to a book's folder is seen without reading a byte.
//
// Everything read is hostile: links are followed only when they stay inside the book's folders (the package's
// folder and, with META-INF, the folder above it), pipes and devices are never opened, and a package file or a
// markup file is scanned only up to a size. A package that cannot be checked this way, or whose package file names
// a remote resource, is always compiled: nothing here ever says "unchanged" for what it could not see.

/// One input: a path in the system's bytes, its stamps, and what identifies its content: a file's bytes, a link's
/// target, a folder's names (null for a missing entry).
struct TInputEntry
{
    QByteArray path;
    TEntryStat stat;
    THash128 hash;

    bool operator==(const TInputEntry &) const = default;
    /// The same content, whatever the stamps.
    bool SameContent(const TInputEntry &other) const
    {
        return path == other.path && stat.kind == other.stat.kind && hash == other.hash;
    }
};

/// The inputs of one package as found at one moment.
struct TPackageCapture
{
    qint64 capturedNs = 0; ///< the clock before the first look: stamps this new or newer are not trusted
    QList<TInputEntry> entries; ///< sorted by path, each path once
    /// Why the package is compiled whatever the ledger holds (a remote resource, a link out of the book, a pipe,
    /// too large to scan...); empty when it can be judged by its inputs.
    QString alwaysCompile;
};

/// Stamps as the file system reports them, changed on the way (tests simulate file systems with coarse times).
using TStampFilter = std::function<TEntryStat(const TEntryStat &)>;

/// Finds and hashes the inputs of packages, remembering which folders are shared by several packages.
class TInputFinder
{
public:
    /// The most entries one package may have before it is compiled always, unchecked.
    static constexpr qsizetype MaxEntries = 100000;
    /// The largest package or markup file that is scanned for the names of further files.
    static constexpr qint64 MaxScannedBytes = 32 * 1024 * 1024;

    void SetStampFilter(TStampFilter filter) { m_filter = std::move(filter); }
    /// The clock that dates a capture (NowNs unless set; tests date captures later than now, as a nightly run is).
    void SetClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    TEntryStat Stat(const QByteArray &path) const;

    /// The inputs of the package at `packagePath` (a full path) as they are now. Reads every input.
    TPackageCapture Capture(const QString &packagePath);

    /// Bytes read so far (for measurements).
    qint64 BytesRead() const { return m_bytesRead; }

private:
    bool ownsFolder(const QByteArray &folder, const QByteArray &package);

    TStampFilter m_filter;
    std::function<qint64()> m_clock;
    QHash<QByteArray, bool> m_shared; // folders found to hold several packages
    qint64 m_bytesRead = 0;
};

/// The names of files that the markup or style sheet `text` refers to, as written (fragments and queries cut off,
/// escapes undone); `remote` gets those with a scheme (http:, ...), which name no local file.
void ReferencesIn(const QByteArray &text, QList<QByteArray> &local, QList<QByteArray> &remote);
/// `path` with "." and ".." parts and doubled separators taken out, as text alone (no link is looked at).
QByteArray CleanPath(const QByteArray &path);
