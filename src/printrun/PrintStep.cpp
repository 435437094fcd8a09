#include "printrun/PrintStep.h"

#include "logs/ErrorLogCopy.h"
#include "logs/ErrorLogIndex.h"
#include "printrun/FailureLog.h"
#include "printrun/WineCrash.h"

#include <utility>

TPrintStep BeginPrintStep(const QString &compilerFolder, const QString &packagePath, const QString &wineCommand)
{
    TPrintStep step;
    step.compilerFolder = compilerFolder;
    step.packagePath = packagePath;
    step.command = BuildCompilerCommand(compilerFolder, packagePath, wineCommand);
    step.logBefore = FileIdentityOf(CompilerLogPath(compilerFolder));
    step.started = QDateTime::currentDateTime();
    step.clock.start();
    return step;
}

TStepJudgement JudgePrintStep(const TPrintStep &step, const TCompilerEnd &compilerEnd, const QString &programFolder)
{
    // Through Wine a crash arrives as an exit code; Wine's own words tell it apart.
    const TCompilerEnd end = step.command.kind == TCompilerKind::Wine ? ReadWineEnd(compilerEnd) : compilerEnd;
    TStepJudgement judgement;
    TPackageResult &result = judgement.result;
    result.PackagePath = step.packagePath;
    result.EndKind = end.kind;
    result.ExitCode = end.exitCode;
    result.CrashCode = end.crashCode;
    result.Seconds = step.clock.isValid() ? static_cast<double>(step.clock.nsecsElapsed()) / 1e9 : 0.0;
    if (end.kind == TCompilerEndKind::Stopped)
        return judgement;

    TLogVerdict verdict = TLogVerdict::NoLog;
    if (end.kind == TCompilerEndKind::Exited || end.kind == TCompilerEndKind::Crashed) {
        // A log left from an earlier package says nothing about this one: it must have changed since the start.
        const QString logPath = CompilerLogPath(step.compilerFolder);
        const TFileIdentity after = FileIdentityOf(logPath);
        if (after.exists && after != step.logBefore) {
            verdict = JudgeCompilerLog(logPath);
            if (verdict == TLogVerdict::Failure)
                judgement.compilerLog = logPath;
        }
    }
    const bool newLog = verdict != TLogVerdict::NoLog;

    if (verdict == TLogVerdict::Success) {
        result.Outcome = TPackageOutcome::Printed;
        result.ClearedEntries = ClearErrorLogsOf(programFolder, step.packagePath);
        DeleteCompilerTextLog(step.compilerFolder);
        return judgement;
    }
    result.Outcome = TPackageOutcome::Failed;
    // An empty log says nothing either: the error log then says how the compiler ended.
    if (verdict != TLogVerdict::Failure) {
        TFailureContext context;
        context.packagePath = step.packagePath;
        context.commandLine = step.command.displayLine;
        context.started = step.started;
        judgement.ownLog = ComposeFailureLog(context, end, newLog);
    }
    if (newLog)
        judgement.textLogFolder = step.compilerFolder;
    return judgement;
}

TPackageResult KeepFailedStep(const TStepJudgement &judgement, const QString &programFolder,
    const TListedEntry &listedEntry, const QString &copiedLog)
{
    TPackageResult result = judgement.result;
    const QString &package = result.PackagePath;
    TKeptErrorLog kept;
    if (!copiedLog.isEmpty())
        kept = CommitErrorLogCopy(programFolder, package, copiedLog, listedEntry);
    else if (!judgement.compilerLog.isEmpty())
        kept = KeepCompilerLog(programFolder, package, judgement.compilerLog, listedEntry);
    else
        kept = KeepErrorLog(programFolder, package, judgement.ownLog, listedEntry);
    result.PackageName = kept.Entry;
    result.ErrorLogPath = kept.Path;
    if (!judgement.textLogFolder.isEmpty())
        DeleteCompilerTextLog(judgement.textLogFolder);
    return result;
}

TPackageResult FinishPrintStep(
    const TPrintStep &step, const TCompilerEnd &end, const QString &programFolder, const TListedEntry &listedEntry)
{
    const TStepJudgement judgement = JudgePrintStep(step, end, programFolder);
    if (judgement.result.Outcome != TPackageOutcome::Failed)
        return judgement.result;
    return KeepFailedStep(judgement, programFolder, listedEntry);
}

TPackageResult PrintPackage(const QString &compilerFolder, const QString &packagePath, const QString &programFolder,
    const TListedEntry &listedEntry, int timeLimitSeconds, const QString &wineCommand)
{
    const TPrintStep step = BeginPrintStep(compilerFolder, packagePath, wineCommand);
    TCompilerProcess compiler;
    compiler.Start(
        step.command.program, step.command.arguments, CompilerProcessEnvironment(step.command), timeLimitSeconds);
    const TCompilerEnd end = compiler.WaitForEnd();
    const TPackageResult result = FinishPrintStep(step, end, programFolder, listedEntry);
    // What the compiler left running is asked to end now, and killed when `compiler` goes.
    compiler.EndLeftovers();
    return result;
}
