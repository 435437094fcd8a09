#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>

// The spellings of the error log files in one folder, for finding a log's file without regard to letter case on
// a file system that tells case apart. Reading the folder for every package that fails would cost a print run time
// in proportion to the error logs already there; so the names are read once and kept, and before each use the
// folder's modification time, which every file added, removed or renamed there moves on, tells whether they still
// hold. A change made by this program is noted as it is made, without reading the folder again.
//
// The modification time has the file system's resolution: a file another program adds within the same tick as a
// change seen here leaves it as it was. So the names are also read again once they are a few seconds old, which
// bounds how long such a file can go unseen; and a spelling found is checked on disk before it is used.

/// What the error log code has done in one folder, counted for tests and measurements: what keeping a failure costs
/// must not grow with the error logs already there.
struct TErrorLogWork
{
    qint64 FolderListings = 0; ///< the folder read because it changed since the names were read, or never was read
    qint64 AgedListings = 0; ///< the folder read again only because the names were a few seconds old
    qint64 IndexReads = 0; ///< the index file read whole
    qint64 FilesOpened = 0; ///< files opened to keep error logs: compiler logs, their copies, error logs, the index
    qint64 Lookups = 0; ///< error log files looked for (PathOf)

    TErrorLogWork operator+(const TErrorLogWork &more) const;
    TErrorLogWork operator-(const TErrorLogWork &earlier) const;
};

/// The names of one folder's error log files (see above). Safe to use from several threads.
class TErrorLogNames
{
public:
    /// `folder` ends in a separator, or is empty for the current directory.
    explicit TErrorLogNames(QString folder);

    /// The path of the error log file of `entry`: `folder` + entry + ".err", spelled as the file on disk is when
    /// only the letter case differs. Of several such files, the one whose name before the extension is the entry
    /// exactly, else the first by name. When there is none, the path as built.
    QString PathOf(const QString &entry);
    /// Notes that this program has just written (`exists`) or deleted the file `fileName` in the folder (any file:
    /// the folder's time moves on all the same). Made right after a look at the folder (PathOf), the change is
    /// taken into the names; otherwise they are read again at the next look.
    void Changed(const QString &fileName, bool exists);

    /// How many times the folder has been read, for any reason (for tests and measurements).
    qint64 Listings() const;
    /// The work counted in this folder so far.
    TErrorLogWork Work() const;
    /// Counts the index file read whole.
    void CountIndexRead();
    /// Counts a file opened to keep an error log.
    void CountFileOpened();

private:
    using TStamp = std::chrono::nanoseconds;
    std::filesystem::path folderPath() const;
    std::optional<TStamp> stamp() const;
    /// Whether the names still hold; `aged` tells whether they do not only because they are a few seconds old.
    bool current(bool &aged);
    void list(bool aged);
    QString spelling(const QString &entry, const QString &fileName) const;

    mutable QMutex m_mutex;
    QString m_folder;
    QHash<QString, QStringList> m_names; // the names ending in ".err", by their case-folded form
    std::optional<TStamp> m_stamp; // the folder's modification time the names stand for; none: not read yet
    bool m_checked = false; // the names were found to hold by the last look at the folder
    QElapsedTimer m_checkedAt; // since that look
    QElapsedTimer m_read; // since the folder was last read
    qint64 m_readFor = 0; // how long the last reading took (ns)
    std::atomic<qint64> m_listings { 0 };
    std::atomic<qint64> m_agedListings { 0 };
    std::atomic<qint64> m_indexReads { 0 };
    std::atomic<qint64> m_filesOpened { 0 };
    std::atomic<qint64> m_lookups { 0 };
};

/// The names of `folder`'s error logs, shared by every caller of this process.
TErrorLogNames &ErrorLogNames(const QString &folder);
