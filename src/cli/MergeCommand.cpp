// zembrix-cli merge: the results of several runs (the shards of a catalogue, each with its own logs folder and
// report) brought into one logs folder that the window lists as one run, with one report and one JUnit file.
#include "cli/MergeCommand.h"
#include "cli/CliConfig.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/Progress.h"
#include "logs/ErrorLogMerge.h"
#include "platform/FileSystem.h"
#include "printrun/JUnitReport.h"
#include "printrun/ReportCauses.h"
#include "printrun/RunBaseline.h"
#include "printrun/RunReport.h"
#include "printrun/RunReportMerge.h"
#include "queue/QueueJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// The merged report `json` with what the merge adds to what the reports held: each record's status against the
// baseline and the counts (`report` read from `json`, compared with it, in its order), and the failures grouped by
// cause. Keys the reports held that this program does not know stay as they were.
QByteArray WithBaselineAndCauses(const QByteArray &json, const TRunReport &report)
{
    QJsonObject root = QJsonDocument::fromJson(json).object();
    QJsonArray packages = root.value(QLatin1String("packages")).toArray();
    for (qsizetype i = 0; i < packages.size() && i < report.packages.size(); ++i) {
        QJsonObject record = packages.at(i).toObject();
        const QString status = report.packages.at(i).baseline;
        record.insert(QStringLiteral("baseline"), status.isEmpty() ? QJsonValue() : QJsonValue(status));
        packages.replace(i, record);
    }
    root.insert(QStringLiteral("packages"), packages);
    if (report.baseline) {
        root.insert(QStringLiteral("baseline"),
            QJsonObject { { QStringLiteral("report"), report.baseline->report },
                { QStringLiteral("new"), report.baseline->newFailures },
                { QStringLiteral("known"), report.baseline->known },
                { QStringLiteral("fixed"), report.baseline->fixed } });
    } else {
        root.insert(QStringLiteral("baseline"), QJsonValue());
    }
    root.insert(QStringLiteral("causes"), ReportCausesArray(report.packages));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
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
    // Read first: the baseline may be the merged report that this merge replaces.
    std::optional<TRunBaseline> baseline;
    if (!options.baselineFile.isEmpty()) {
        QString error;
        baseline = TRunBaseline::Read(CommandLinePath(options.baselineFile), &error);
        if (!baseline) {
            PrintMessage(QStringLiteral("--baseline: ") + error);
            return ExitStatus::BadUsage;
        }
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
        } else {
            PrintMessage(QStringLiteral("no such file or folder: %1").arg(given));
            return ExitStatus::BadUsage;
        }
    }
    const QString reportFile
        = options.reportFile.isEmpty() ? into + MergedReportName() : CommandLinePath(options.reportFile);
    const QString junitFile
        = options.junitFile.isEmpty() ? into + MergedJUnitName() : CommandLinePath(options.junitFile);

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

    QStringList problems;
    const TErrorLogMerge logs = MergeErrorLogs(into, folders, options.maps);
    problems << logs.problems;
    for (const QString &skipped : logs.skipped)
        PrintMessage(QStringLiteral("%1 is the folder merged into: passed over").arg(skipped));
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
        std::optional<TRunReport> report = merged.json.isEmpty() ? std::nullopt : ParseRunReport(merged.json, &error);
        QByteArray json = merged.json;
        if (report) {
            // Statuses the sources held were against their own baselines.
            if (baseline) {
                report->baseline = baseline->Apply(report->packages);
            } else {
                for (TReportPackage &package : report->packages)
                    package.baseline.clear();
            }
            json = WithBaselineAndCauses(json, *report);
        }
        if (!report) {
            if (!error.isEmpty())
                problems << QStringLiteral("the merged report is not readable: %1").arg(error);
        } else if (!ReplaceFile(reportFile, json, &error)) {
            problems << error;
        } else if (!WriteJUnitReport(
                       junitFile, *report, &error, options.junitMaxText.value_or(JUnitDefaultTextLimit))) {
            problems << error;
        } else {
            const TReportCounts counts = report->Counts();
            const QString failed = report->baseline
                ? BaselineSummary(counts.failed, *report->baseline) + QLatin1Char(';')
                : QStringLiteral("%1 failed,").arg(counts.failed);
            PrintMessage(QStringLiteral("%1 reports merged into %2 and %3: %4 packages: %5 printed, %6 %7 left")
                             .arg(merged.reports)
                             .arg(reportFile, junitFile)
                             .arg(counts.total)
                             .arg(counts.printed)
                             .arg(failed)
                             .arg(counts.stopped + counts.notRun));
            // With a baseline only new failures fail the merge, as they fail a run.
            if (report->baseline ? report->baseline->newFailures > 0 : counts.failed > 0)
                status = ExitStatus::SomeFailed;
        }
    }
    for (const QString &problem : std::as_const(problems))
        PrintMessage(problem);
    // Something that could not be merged is never a success: the merged folder lacks it.
    return problems.isEmpty() ? status : ExitStatus::CannotStart;
}
