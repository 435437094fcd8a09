#include "printrun/PrintStep.h"

#include "logs/ErrorLogs.h"
#include "platform/StringList.h"
#include "printrun/FailureLog.h"
#include "support/PackageName.h"

#include <utility>

TPrintStep BeginPrintStep(const QString &compilerFolder, const QString &packagePath)
{
    TPrintStep step;
    step.compilerFolder = compilerFolder;
    step.packagePath = packagePath;
    step.command = BuildCompilerCommand(compilerFolder, packagePath);
    step.logBefore = FileIdentityOf(CompilerLogPath(compilerFolder));
    step.started = QDateTime::currentDateTime();
    return step;
}

TPackageResult FinishPrintStep(
    const TPrintStep &step, const TCompilerEnd &end, const QString &programFolder, const TListedEntry &listedEntry)
{
    TPackageResult result;
    result.PackagePath = step.packagePath;
    if (end.kind == TCompilerEndKind::Stopped)
        return result;

    QStringList lines;
    bool newLog = false;
    if (end.kind == TCompilerEndKind::Exited || end.kind == TCompilerEndKind::Crashed) {
        // A log left from an earlier package says nothing about this one: it must have changed since the start.
        const QString logPath = CompilerLogPath(step.compilerFolder);
        const TFileIdentity after = FileIdentityOf(logPath);
        newLog = after.exists && after != step.logBefore && ReadCompilerLog(logPath, lines);
    }

    if (newLog && LogReportsSuccess(lines)) {
        result.Outcome = TPackageOutcome::Printed;
    } else {
        // An empty log says nothing either: the error log then says how the compiler ended.
        if (!newLog || lines.isEmpty()) {
            TFailureContext context;
            context.packagePath = step.packagePath;
            context.commandLine = step.command.displayLine;
            context.started = step.started;
            lines = ComposeFailureLog(context, end, newLog);
        }
        result.PackageName = PackageName(step.packagePath);
        const QString entry = listedEntry ? listedEntry(result.PackageName) : result.PackageName;
        // The listed entry's own file, whatever the letter case of its name on disk, so that a failure differing
        // from an earlier one only in case replaces that log instead of leaving a second file beside it.
        result.ErrorLogPath = ErrorLogPath(programFolder, entry);
        TStringList(std::move(lines)).SaveToFile(result.ErrorLogPath);
        result.Outcome = TPackageOutcome::Failed;
    }
    if (newLog)
        DeleteCompilerTextLog(step.compilerFolder);
    return result;
}

TPackageResult PrintPackage(const QString &compilerFolder, const QString &packagePath, const QString &programFolder,
    const TListedEntry &listedEntry, int timeLimitSeconds)
{
    const TPrintStep step = BeginPrintStep(compilerFolder, packagePath);
    TCompilerProcess compiler;
    compiler.Start(step.command.program, step.command.arguments, step.command.environment, timeLimitSeconds);
    const TCompilerEnd end = compiler.WaitForEnd();
    return FinishPrintStep(step, end, programFolder, listedEntry);
}
