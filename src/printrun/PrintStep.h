#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// One package of a print run, everything but the window: hand the package to the compiler, wait for it,
// read and judge its log, keep a failure's log as an error log file, and clear "log.txt".

/// What became of one package.
enum class TPackageOutcome
{
    NotJudged, ///< the compiler left no log at all: nothing to judge, nothing recorded
    Printed, ///< the log's first line reports success
    Failed, ///< any other log, an empty one included: its lines are now the package's error log
};

struct TPackageResult
{
    TPackageOutcome Outcome = TPackageOutcome::NotJudged;
    QString PackageName; ///< the entry the failure is listed under (set when Failed)
    QString ErrorLogPath; ///< the error log file written (set when Failed)
    QStringList ClearedEntries; ///< the entries of this package's earlier failures, now deleted (when Printed)
};

/// Maps a failed package's name to the name its error log is already listed under (equal to it without
/// regard to letter case), or returns the name itself when none is listed.
using TListedEntry = std::function<QString(const QString &packageName)>;

/// Compiles `packagePath` with the compiler in `compilerFolder` and records the outcome: a failure's log is
/// written to the error log file of its entry in `programFolder` (KeepErrorLog), each line followed by CR LF,
/// replacing an earlier one as a whole; a success deletes the error logs known to be this package's
/// (ClearErrorLogsOf); after every package that left a log, "log.txt" is deleted.
///
/// Throws EFileError::CannotOpen when the compiler's log exists but cannot be read, and
/// EFileError::CannotCreate when the error log cannot be written (an earlier error log then stays as it was).
/// Either way nothing is recorded for the package and "log.txt" is left alone.
TPackageResult PrintPackage(const QString &compilerFolder, const QString &packagePath, const QString &programFolder,
    const TListedEntry &listedEntry = {});
