#pragma once
#include "printrun/CompilerContract.h"
#include "printrun/CompilerProcess.h"
#include "printrun/FileIdentity.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

// One package of a print run, everything but the window: note the compiler's log as it stands, hand the
// package to the compiler, then judge what it left and keep a failure's log as an error log file.

/// What became of one package.
enum class TPackageOutcome
{
    Printed, ///< a new log whose first line reports success
    Failed, ///< any other new log, or no new log at all: the package's error log has been written
    Stopped, ///< the user stopped the compiler: nothing was judged or written, the package is still to do
};

struct TPackageResult
{
    TPackageOutcome Outcome = TPackageOutcome::Stopped;
    QString PackagePath; ///< the package compiled
    QString PackageName; ///< the entry the failure is listed under (set when Failed)
    QString ErrorLogPath; ///< the error log file written (set when Failed)
    QStringList ClearedEntries; ///< the entries of this package's earlier failures, now deleted (when Printed)
    TCompilerEndKind EndKind = TCompilerEndKind::Stopped; ///< how the compiler ended
    int ExitCode = 0; ///< its exit code (when it Exited)
    quint32 CrashCode = 0; ///< the signal or exception code that ended it (when it Crashed)
    double Seconds = 0; ///< from the compiler's start to its end
    /// Failed without an error log, which could not be written: why (the ErrorLogPath and PackageName are empty).
    QString LogError;
};

/// Maps a failed package's name to the name its error log is already listed under (equal to it without
/// regard to letter case), or returns the name itself when none is listed.
using TListedEntry = std::function<QString(const QString &packageName)>;

/// What is noted about one package before its compiler starts.
struct TPrintStep
{
    QString compilerFolder;
    QString packagePath;
    TCompilerCommand command;
    TFileIdentity logBefore; ///< "quarVel.log" as it stood before the start
    QDateTime started;
    QElapsedTimer clock; ///< started with the step, for the time the package took
};

/// Prepares the step for `packagePath`: the command (a Windows compiler through `wineCommand`, see
/// BuildCompilerCommand), the log's identity and the start time.
TPrintStep BeginPrintStep(
    const QString &compilerFolder, const QString &packagePath, const QString &wineCommand = QString());

/// Judges the step once its compiler has ended as `end`. Only a log that is new since BeginPrintStep is judged;
/// a compiler that wrote one is judged by it alone, whatever its exit code. A compiler that could not start,
/// ran past its time limit, or left no new log has failed, and its error log is written by Zembrix itself
/// (ComposeFailureLog). A failure's log goes to the error log file of its entry in `programFolder`
/// (KeepErrorLog, KeepCompilerLog), each line followed by CR LF, replacing an earlier one as a whole; a success
/// deletes the error logs known to be this package's (ClearErrorLogsOf). After a new log was judged, "log.txt" is
/// deleted. A stopped compiler leaves everything as it was ("Stopped"). JudgePrintStep and KeepFailedStep in one.
///
/// Throws EFileError::CannotOpen when the new log cannot be read, and EFileError::CannotCreate when the error
/// log cannot be written (an earlier error log then stays as it was); nothing is recorded for the package then.
TPackageResult FinishPrintStep(const TPrintStep &step, const TCompilerEnd &end, const QString &programFolder,
    const TListedEntry &listedEntry = {});

/// A step judged, its error log not yet written.
struct TStepJudgement
{
    TPackageResult result; ///< complete unless Failed; a failure's entry and error log are still to come
    QString compilerLog; ///< a failure told by the compiler's own log: that log, to be kept as the error log
    QStringList ownLog; ///< a failure without a usable log: the error log Zembrix writes itself
    QString textLogFolder; ///< the compiler folder whose "log.txt" goes once the failure is kept (after a new log)
};

/// The first half of FinishPrintStep: judges the step by the first line of its new log alone (a log of any size
/// costs the same) and, on success, clears the package's error logs and deletes "log.txt". Writes no error log.
/// Throws EFileError::CannotOpen when the new log cannot be read.
TStepJudgement JudgePrintStep(const TPrintStep &step, const TCompilerEnd &end, const QString &programFolder);

/// The second half for a failure: keeps its error log (the compiler's log copied a piece at a time, or Zembrix's
/// own), deletes "log.txt" after a new log, and returns the result with the entry and the error log's path. With
/// `copiedLog`, the compiler's log has been copied already (CopyLogToTemporaryFile, into `programFolder`) and is
/// only put in place. Throws as FinishPrintStep.
TPackageResult KeepFailedStep(const TStepJudgement &judgement, const QString &programFolder,
    const TListedEntry &listedEntry = {}, const QString &copiedLog = QString());

/// Both halves around a compiler run that blocks until it ends (`timeLimitSeconds` > 0 bounds it). Once the
/// package is judged, whatever the compiler left running is ended.
TPackageResult PrintPackage(const QString &compilerFolder, const QString &packagePath, const QString &programFolder,
    const TListedEntry &listedEntry = {}, int timeLimitSeconds = 0, const QString &wineCommand = QString());
