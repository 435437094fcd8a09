#include "printrun/PrintStep.h"

#include "logs/ErrorLogIndex.h"
#include "printrun/CompilerContract.h"
#include "support/ProcessRunner.h"

#include <utility>

TPackageResult PrintPackage(const QString &compilerFolder, const QString &packagePath, const QString &programFolder,
    const TListedEntry &listedEntry)
{
    TPackageResult result;
    const TCompilerCommand command = BuildCompilerCommand(compilerFolder, packagePath);
    // The exit code says nothing the log does not: a compiler that could not start, crashed or gave up is
    // judged by whatever log it left, as one that ended normally is.
    RunAndWait(command.program, command.arguments, false);

    QStringList lines;
    // Without a new log the previous package's log is still there and is judged again, as the compiler's
    // contract has it; with no log at all there is nothing to judge.
    if (!ReadCompilerLog(CompilerLogPath(compilerFolder), lines))
        return result;

    if (LogReportsSuccess(lines)) {
        result.Outcome = TPackageOutcome::Printed;
        result.ClearedEntries = ClearErrorLogsOf(programFolder, packagePath);
    } else {
        const TKeptErrorLog kept = KeepErrorLog(programFolder, packagePath, std::move(lines), listedEntry);
        result.PackageName = kept.Entry;
        result.ErrorLogPath = kept.Path;
        result.Outcome = TPackageOutcome::Failed;
    }
    DeleteCompilerTextLog(compilerFolder);
    return result;
}
