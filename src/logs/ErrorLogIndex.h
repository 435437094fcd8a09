#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The index beside the error logs: which package each error log belongs to. Packages of one name in different
// folders ("Book One/OEBPS/content.opf", "Book Two/OEBPS/content.opf") would otherwise write the same error log
// and lose each other's; with the index each keeps an entry of its own, a package that compiles again takes its
// error log away, and a failed package can be queued again by its full path.
//
// The file ("Zembrix.errors" in the program folder) holds one line per record, "<entry> TAB <package path>",
// UTF-8, lines ending in CR LF; "%", TAB, CR and LF inside a field are written as %25, %09, %0D and %0A. A line
// with an empty path forgets its entry, and a later line for an entry replaces an earlier one. Records are only
// ever appended, each in one write, so a crash can at worst cut the last line short: a line without its line
// break is ignored when the file is read, and cut off before the next record is appended. Entries are compared
// ignoring letter case, as the list of failed printings compares them. An error log without a line (written
// before the index existed, or by hand) simply has no known package.

/// The index file of the error logs in `folder` (which ends in a separator).
QString ErrorLogIndexPath(const QString &folder);

/// The index of one folder, kept in memory and in step with its file.
class TErrorLogIndex
{
public:
    explicit TErrorLogIndex(const QString &folder);

    /// Reads the file again when it changed since it was last read or written (another instance of the
    /// program may have written it). A missing file is an empty index. Throws EFileError::CannotOpen when the
    /// file exists but cannot be read.
    void Refresh();

    /// The full path of the package whose error log `entry` is, or an empty string when the index does not know.
    QString PackageOf(const QString &entry) const;
    /// The entry as recorded that equals `entry` ignoring letter case, or an empty string when there is none.
    QString EntryCalled(const QString &entry) const;
    /// The entries tied to the package at `packagePath`, as recorded.
    QStringList EntriesOf(const QString &packagePath) const;
    /// The entry under which a failure of the package at `packagePath` is kept:
    /// - an entry that the index already ties to this package under its name: the same one every time;
    /// - else its PackageName, unless another package holds that entry (its line names that package and its
    ///   error log file exists);
    /// - else PackageName + " (" + folder + ")", the folder being the nearest one of the package's path whose
    ///   name differs from the holder's folder at the same depth (a name that cannot be part of a file name is
    ///   passed over), unless that is held too;
    /// - else PackageName + " (2)", " (3)", ..., the first one not held.
    /// An error log without a line holds nothing: the first failure of its name takes it over. A caller that
    /// must never replace such a log (a merge of several folders, whose logs without a line came from elsewhere)
    /// passes `unindexedLog`, which tells for an entry without a line whether its error log file exists; such an
    /// entry then counts as held, by a package of unknown path.
    QString EntryFor(
        const QString &packagePath, const std::function<bool(const QString &entry)> &unindexedLog = {}) const;
    /// The entries under which failures of `packagePaths` would be kept were they to fail one after another in this
    /// order: EntryFor of each, the entries chosen for the ones before it counting as held. So packages of one name
    /// that have not failed yet are told apart as their error logs would tell them ("content", "content (Book Two)").
    QStringList EntriesFor(const QStringList &packagePaths) const;

    /// Ties `entry` to the package at `packagePath`; nothing is written when the index says so already. Throws
    /// EFileError::CannotCreate when the file cannot be written (the index in memory is then unchanged).
    void Record(const QString &entry, const QString &packagePath);
    /// Unties `entry` from its package; nothing is written when the index has no line for it. Throws as Record.
    void Forget(const QString &entry);

    int Count() const { return static_cast<int>(m_byEntry.size()); }

private:
    struct TLine
    {
        QString entry;
        QString path;
    };

    void load();
    void append(const QByteArray &line);
    void compact();
    void remember(const QString &entry, const QString &path);
    void drop(const QString &key);
    /// The entries taken besides those of the index (entry case-folded to package path), for EntriesFor.
    using TAssumedEntries = QHash<QString, QString>;
    QString entryFor(const QString &packagePath, const std::function<bool(const QString &entry)> &unindexedLog,
        const TAssumedEntries &assumed) const;
    /// The package holding `entry` against a failure of `packagePath` (empty when its path is unknown), or nullopt
    /// when the entry is free for it.
    std::optional<QString> heldAgainst(const QString &entry, const QString &packagePath,
        const std::function<bool(const QString &entry)> &unindexedLog, const TAssumedEntries &assumed) const;

    QString m_folder;
    QString m_file;
    QHash<QString, TLine> m_byEntry; // key: the entry case-folded
    QHash<QString, QStringList> m_byPath; // key: the path as compared; value: the entry keys of that package
    // The state of the file as last read or written, to notice a change by someone else.
    qint64 m_size = -1;
    QDateTime m_modified;
    qint64 m_validEnd = 0; // the end of the last whole line: anything beyond is a line cut short
    qint64 m_lines = 0; // lines in the file, live or not
};

/// The index of `folder`, shared by every caller of this process and brought up to date first (see Refresh).
/// Used from one thread: the one that writes the error logs.
TErrorLogIndex &ErrorLogIndex(const QString &folder);

/// The error log a failure was kept in.
struct TKeptErrorLog
{
    QString Entry; ///< its entry in the list of failed printings
    QString Path; ///< its file
};

/// Maps an entry to the spelling under which the list of failed printings already holds it (equal ignoring
/// letter case), or returns it as it is.
using TListedSpelling = std::function<QString(const QString &entry)>;

/// Keeps the log `lines` of a failed package: chooses its entry (TErrorLogIndex::EntryFor, spelled as `listed`
/// has it), writes the entry's error log file in `folder` (each line followed by CR LF, replacing an earlier one
/// as a whole), then records the entry's package. Throws EFileError::CannotCreate for a file that cannot be
/// written and EFileError::CannotOpen for an index that cannot be read; the log written before a failed record
/// stays, as one without a known package.
TKeptErrorLog KeepErrorLog(
    const QString &folder, const QString &packagePath, QStringList lines, const TListedSpelling &listed = {});

/// After the package at `packagePath` compiled: deletes every error log that the index ties to exactly this
/// package, with its line, and returns their entries. A log that cannot be deleted stays, with its line; an index
/// that cannot be read or written leaves every log as it is. Error logs without a line are never touched.
QStringList ClearErrorLogsOf(const QString &folder, const QString &packagePath);

/// The entries under which the packages at `packagePaths` would be listed were they to fail now
/// (TErrorLogIndex::EntriesFor); their PackageNames when the index cannot be read.
QStringList ErrorLogEntriesFor(const QString &folder, const QStringList &packagePaths);

/// The package of `entry`, or an empty string when unknown (no line, or an index that cannot be read).
QString ErrorLogPackage(const QString &folder, const QString &entry);

/// After `entry`'s error log was deleted: forgets its line, unless its file is still there. An index that cannot
/// be written keeps the line, which is harmless: a line whose error log is gone holds its entry against nobody.
void ForgetDeletedErrorLog(const QString &folder, const QString &entry);
