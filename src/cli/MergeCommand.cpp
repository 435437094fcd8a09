// zembrix-cli merge: the results of several runs (the shards of a catalogue, each with its own logs folder and
// report) brought into one logs folder that the window lists as one run, with one report and one JUnit file.
#include "cli/MergeCommand.h"
#include "cli/CliConfig.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/ReportPaths.h"
#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogMerge.h"
#include "platform/FileSystem.h"
#include "platform/PartFiles.h"
#include "platform/UndecodableNames.h"
#include "printrun/JUnitReport.h"
#include "printrun/RunReport.h"
#include "printrun/RunReportMerge.h"
#include "queue/QueueJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

bool canWriteIn(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral(".zembrix-write-test-XXXXXX"));
    return probe.open();
}

bool samePath(const QString &a, const QString &b)
{
    return QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

} // namespace

int RunMergeCommand(const TCliOptions &options)
{
    if (options.into.isEmpty()) {
        PrintMessage(QStringLiteral("merge needs --into DIR, the logs folder to merge into"));
        return ExitStatus::BadUsage;
    }
    if (options.paths.isEmpty()) {
        PrintMessage(QStringLiteral("merge needs at least one SOURCE: a logs folder or a report file of a run"));
        return ExitStatus::BadUsage;
    }
    const QString into = CommandLineFolder(options.into);
    QStringList folders;
    QStringList reports;
    for (const QString &given : options.paths) {
        const QString path = CommandLinePath(given);
        const QFileInfo info(path);
        if (info.isDir()) {
            folders << IncludeTrailingPathDelimiter(path);
            // A folder merged before carries its report along, so merged folders can be merged again.
            const QString carried = folders.last() + MergedReportName();
            if (FileExists(carried) && !samePath(folders.last(), into))
                reports << carried;
        } else if (info.isFile()) {
            reports << path;
        } else if (info.exists()) {
            PrintMessage(QStringLiteral("not a logs folder or a report file: %1").arg(given));
            return ExitStatus::BadUsage;
        } else {
            PrintMessage(QStringLiteral("no such file or folder: %1").arg(given));
            return ExitStatus::BadUsage;
        }
    }
    const QString reportFile
        = options.reportFile.isEmpty() ? into + MergedReportName() : CommandLinePath(options.reportFile);
    const QString junitFile
        = options.junitFile.isEmpty() ? into + MergedJUnitName() : CommandLinePath(options.junitFile);
    // The merged reports replace their files whole: never a file the folder merged into keeps, nor each other.
    const QString clash = ReportPathClash(reportFile, junitFile, into);
    if (!clash.isEmpty()) {
        PrintMessage(clash);
        return ExitStatus::BadUsage;
    }

    if (!QDir().mkpath(into) || !canWriteIn(into)) {
        PrintMessage(QStringLiteral("the logs folder %1 cannot be written").arg(into));
        return ExitStatus::CannotStart;
    }
    // The folder's lock, as a print run takes it: a run or a merge going on there is not mixed with this one. The
    // journal is only locked, never taken over: a journal that an unfinished run left there stays for its --resume.
    TQueueJournal lock;
    if (!lock.Claim(into + TQueueJournal::FileName())) {
        PrintMessage(QStringLiteral("the logs folder %1 is in use by another run of Zembrix (its window or "
                                    "zembrix-cli); wait until it has ended, or merge into another folder")
                         .arg(into));
        return ExitStatus::CannotStart;
    }
    // The folder is this merge's now: a temporary file there is what a run or merge killed before it left.
    RemoveLeftoverPartFiles(into);

    QStringList problems;
    // Error logs whose names are no text cannot be read by any name the merge can make: said, never passed over.
    for (const QString &folder : std::as_const(folders)) {
        const TUndecodableEntries unnamable = FindUndecodableEntries(
            folder, [](const QString &name) { return name.endsWith(QLatin1String(".err"), Qt::CaseInsensitive); },
            false);
        for (const QByteArray &path : unnamable.files)
            problems << QStringLiteral("%1: not merged, its name is not text in this system's encoding (bytes that "
                                       "are not UTF-8 are shown as \\xHH); rename it")
                            .arg(EscapedName(path));
    }
    const TErrorLogMerge logs = MergeErrorLogs(into, folders, options.maps);
    problems << logs.problems;
    for (const QString &skipped : logs.skipped)
        PrintMessage(QStringLiteral("%1 is the folder merged into: passed over").arg(skipped));
    for (const QString &file : logs.passedOver)
        PrintMessage(QStringLiteral("%1 is not a regular file (a link, a pipe or a device): passed over").arg(file));
    PrintMessage(QStringLiteral("error logs: %1 added, %2 replaced by a later failure, %3 already there, %4 left for a "
                                "later failure already there, %5 not merged; %6 under another entry than in their "
                                "folder")
                     .arg(logs.added)
                     .arg(logs.replaced)
                     .arg(logs.unchanged)
                     .arg(logs.superseded)
                     .arg(logs.failed)
                     .arg(logs.renamed));

    // What was merged into this report before is merged again with the new reports: merging adds, and merging the
    // same report twice keeps each package once.
    QStringList allReports;
    if (FileExists(reportFile))
        allReports << reportFile;
    for (const QString &report : std::as_const(reports)) {
        if (!allReports.contains(report) && !samePath(report, reportFile))
            allReports << report;
    }
    int status = ExitStatus::AllPrinted;
    if (allReports.isEmpty()) {
        PrintMessage(QStringLiteral("no reports given: only the error logs were merged"));
        if (logs.Merged() + logs.unchanged + logs.superseded > 0)
            status = ExitStatus::SomeFailed;
    } else {
        const TRunReportMerge merged = MergeRunReports(allReports, into, options.maps);
        problems << merged.problems;
        QString error;
        const std::optional<TRunReport> report
            = merged.json.isEmpty() ? std::nullopt : ParseRunReport(merged.json, &error);
        if (!report) {
            if (!error.isEmpty())
                problems << QStringLiteral("the merged report is not readable: %1").arg(error);
        } else if (!ReplaceFile(reportFile, merged.json, &error)) {
            problems << error;
        } else if (!WriteJUnitReport(junitFile, *report, &error)) {
            problems << error;
        } else {
            // The merged folder agrees with the merged report: a package whose latest result is printed keeps no
            // error log of an earlier failure there.
            int cleared = 0;
            for (const TReportPackage &package : report->packages) {
                if (package.outcome == TReportOutcome::Printed)
                    cleared += static_cast<int>(ClearErrorLogsOf(into, package.path).size());
            }
            if (cleared > 0)
                PrintMessage(
                    QStringLiteral("error logs: %1 removed, their packages printed in a later run").arg(cleared));
            const TReportCounts counts = report->Counts();
            const QString unchanged
                = counts.unchanged > 0 ? QStringLiteral(", %1 unchanged").arg(counts.unchanged) : QString();
            PrintMessage(QStringLiteral("%1 reports merged into %2 and %3: %4 packages: %5 printed, %6 failed%7, %8 "
                                        "left")
                             .arg(merged.reports)
                             .arg(reportFile, junitFile)
                             .arg(counts.total)
                             .arg(counts.printed)
                             .arg(counts.failed)
                             .arg(unchanged)
                             .arg(counts.stopped + counts.notRun));
            if (counts.failed > 0)
                status = ExitStatus::SomeFailed;
        }
    }
    for (const QString &problem : std::as_const(problems))
        PrintMessage(problem);
    // Something that could not be merged is never a success: the merged folder lacks it.
    return problems.isEmpty() ? status : ExitStatus::CannotStart;
}
