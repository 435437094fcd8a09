#include "printrun/PrintStep.h"

#include "logs/ErrorLogIndex.h"
#include "printrun/FailureLog.h"
#include "printrun/WineCrash.h"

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

TPackageResult FinishPrintStep(const TPrintStep &step, const TCompilerEnd &compilerEnd, const QString &programFolder,
    const TListedEntry &listedEntry)
{
    // Through Wine a crash arrives as an exit code; Wine's own words tell it apart.
    const TCompilerEnd end = step.command.kind == TCompilerKind::Wine ? ReadWineEnd(compilerEnd) : compilerEnd;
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
        result.ClearedEntries = ClearErrorLogsOf(programFolder, step.packagePath);
    } else {
        // An empty log says nothing either: the error log then says how the compiler ended.
        if (!newLog || lines.isEmpty()) {
            TFailureContext context;
            context.packagePath = step.packagePath;
            context.commandLine = step.command.displayLine;
            context.started = step.started;
            lines = ComposeFailureLog(context, end, newLog);
        }
        const TKeptErrorLog kept = KeepErrorLog(programFolder, step.packagePath, std::move(lines), listedEntry);
        result.PackageName = kept.Entry;
        result.ErrorLogPath = kept.Path;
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
    compiler.Start(
        step.command.program, step.command.arguments, CompilerProcessEnvironment(step.command), timeLimitSeconds);
    const TCompilerEnd end = compiler.WaitForEnd();
    const TPackageResult result = FinishPrintStep(step, end, programFolder, listedEntry);
    // What the compiler left running is asked to end now, and killed when `compiler` goes.
    compiler.EndLeftovers();
    return result;
}
