/*
 * Turns the way a compiler process ended into the lines of an error log. ComposeFailureLog writes
 * the header, puts the sentence from CompilerEndDescription after "ERROR: " and appends the
 * captured output if there is some. The lines are only returned, not written to disk.
 */
#include "printrun/FailureLog.h"

#include "platform/TextLines.h"
#include "printrun/StartFailure.h"

QString CompilerEndDescription(const TCompilerEnd &end, bool emptyLog)
{
    // Used by the crash and exit sentences; a failed start, the time limit and a stop by the user
    // say nothing about the log.
    const QString leftNo = emptyLog ? QStringLiteral("left an empty log.") : QStringLiteral("left no log.");
    switch (end.kind) {
    case TCompilerEndKind::FailedToStart:
        return QStringLiteral("quarVEL could not be started: %1").arg(end.startError);
    case TCompilerEndKind::Crashed:
        // Without a Windows exception, crashCode is read as a signal number.
        if (!end.windowsException)
            return QStringLiteral("quarVEL was ended by signal %1 and %2").arg(end.crashCode).arg(leftNo);
        // With a zero code there is no number worth showing, so the detail text takes its place.
        if (end.crashCode == 0 && !end.crashDetail.isEmpty())
            return QStringLiteral("quarVEL crashed (%1) and %2").arg(end.crashDetail, leftNo);
        // The loader's own failures end the program before it ran: a library missing, or not made for this machine.
        if (const QString reason = PlainLoaderFailure(end.crashCode); !reason.isEmpty()) {
            // Eight hex digits with leading zeros: code 5 shows as 0x00000005. The texts go into
            // one arg() call, so a "%1" inside the reason is not taken for a placeholder.
            return QStringLiteral("quarVEL could not start (exception code 0x%1: %2) and %3")
                .arg(QString::number(end.crashCode, 16).toUpper().rightJustified(8, QLatin1Char('0')), reason, leftNo);
        }
        return QStringLiteral("quarVEL crashed with exception code 0x%1 and %2")
            .arg(QString::number(end.crashCode, 16).toUpper().rightJustified(8, QLatin1Char('0')), leftNo);
    case TCompilerEndKind::TimedOut:
        return QStringLiteral("quarVEL was stopped after %1 s (the time limit per package)").arg(end.timeLimitSeconds);
    case TCompilerEndKind::Stopped:
        return QStringLiteral("quarVEL was stopped by the user before it finished.");
    case TCompilerEndKind::Exited:
        // Leaves the switch for the exit code sentence below it.
        break;
    }
    return QStringLiteral("quarVEL ended with exit code %1 and %2").arg(end.exitCode).arg(leftNo);
}

QStringList ComposeFailureLog(const TFailureContext &context, const TCompilerEnd &end, bool emptyLog)
{
    QStringList lines;
    lines << QStringLiteral("Zembrix: quarVEL gave no verdict for this package.")
          << QStringLiteral("Package: ") + context.packagePath << QStringLiteral("Program: ") + context.commandLine
          << QStringLiteral("Started: ") + context.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << QString()
          << QStringLiteral("ERROR: ") + CompilerEndDescription(end, emptyLog);
    if (!end.output.isEmpty()) {
        // Output that reaches the limit is announced as a tail, shorter output as the whole.
        const bool cut = end.output.size() >= TCompilerProcess::OutputTail;
        lines << QString()
              << (cut ? QStringLiteral("Output of quarVEL (its last 64 KB):") : QStringLiteral("Output of quarVEL:"));
        // The error log is line-based text: what the compiler printed is split the way its logs are.
        lines << SplitTextLines(end.output);
    }
    return lines;
}
