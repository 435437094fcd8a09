#include "printrun/PrintStep.h"

#include "logs/ErrorLogs.h"
#include "platform/StringList.h"
#include "printrun/CompilerContract.h"
#include "support/PackageName.h"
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
    } else {
        result.PackageName = PackageName(packagePath);
        const QString entry = listedEntry ? listedEntry(result.PackageName) : result.PackageName;
        // The listed entry's own file, whatever the letter case of its name on disk, so that a failure differing
        // from an earlier one only in case replaces that log instead of leaving a second file beside it.
        result.ErrorLogPath = ErrorLogPath(programFolder, entry);
        TStringList(std::move(lines)).SaveToFile(result.ErrorLogPath);
        result.Outcome = TPackageOutcome::Failed;
    }
    DeleteCompilerTextLog(compilerFolder);
    return result;
}
