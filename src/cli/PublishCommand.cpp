// zembrix-cli publish: everything checked before a run starts (options, settings, paths, the compiler, the logs
// folder and its journal, the reports), then the run itself (TPublishRun).
#include "cli/CliConfig.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/PackageSources.h"
#include "cli/Progress.h"
#include "cli/PublishRun.h"
#include "cli/ReportKeeper.h"
#include "logs/ErrorLogs.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/SortedListModel.h"
#include "printrun/RunLauncher.h"
#include "queue/QueueJournal.h"

#include <QDir>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// The records an earlier run of the same report finished before it was killed, to carry over into a resumed run.
QList<TReportPackage> carriedRecords(const QString &reportFile, const TSortedListModel &queue)
{
    if (reportFile.isEmpty() || !FileExists(reportFile))
        return {};
    QString error;
    const std::optional<TRunReport> earlier = ReadRunReport(reportFile, &error);
    if (!earlier) {
        PrintMessage(QStringLiteral("--report: the earlier report is not carried over (%1)").arg(error));
        return {};
    }
    if (earlier->complete)
        return {};
    QSet<QString> queued;
    for (int row = 0; row < queue.Count(); ++row)
        queued.insert(queue.Item(row));
    QList<TReportPackage> carried;
    for (const TReportPackage &record : earlier->packages) {
        const bool done = record.outcome == TReportOutcome::Printed || record.outcome == TReportOutcome::Failed;
        if (done && !queued.contains(record.path))
            carried << record;
    }
    return carried;
}

bool canWriteIn(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral(".zembrix-write-test-XXXXXX"));
    return probe.open();
}

} // namespace

int RunPublishCommand(const TCliOptions &options)
{
    if (options.paths.isEmpty() && options.fromFile.isEmpty() && !options.resume) {
        PrintMessage(QStringLiteral("publish needs at least one PATH or --from FILE"));
        return ExitStatus::BadUsage;
    }
    TCliSettings settings;
    QString problem = LoadCliSettings(options, settings);
    TPackageSources sources;
    if (problem.isEmpty())
        problem = CollectSources(options, sources);
    if (!problem.isEmpty()) {
        PrintMessage(problem);
        return ExitStatus::BadUsage;
    }
    const TEngineConfig config = EngineConfigFor(options, settings);

    if (const std::optional<TRunRefusal> refusal = TRunLauncher::Check(config)) {
        if (refusal->kind == TRunRefusalKind::NoCompiler)
            PrintMessage(QStringLiteral("quarVEL could not be found in the folder %1 (give its folder with --compiler "
                                        "DIR, or set it in the window's File > Options)")
                             .arg(config.compilerFolder));
        else
            PrintMessage(refusal->message);
        return ExitStatus::CannotStart;
    }

    // The logs folder: made when it is missing, and it must take files.
    const QString logs = config.logsFolder;
    if (!QDir().mkpath(logs) || !canWriteIn(logs)) {
        PrintMessage(QStringLiteral("the logs folder %1 cannot be written").arg(logs));
        return ExitStatus::CannotStart;
    }
    // One run per logs folder at a time: the journal's lock is the folder's.
    TQueueJournal journal;
    if (!journal.Claim(logs + TQueueJournal::FileName())) {
        PrintMessage(QStringLiteral("the logs folder %1 is in use by another run of Zembrix (its window or "
                                    "zembrix-cli); wait until it has ended, or give another folder with --logs DIR")
                         .arg(logs));
        return ExitStatus::CannotStart;
    }

    TSortedListModel queue;
    const TQueueJournal::TContents left = TQueueJournal::Read(journal.Path());
    const bool resumed = !left.packages.isEmpty();
    if (resumed && !options.resume) {
        PrintMessage(QStringLiteral("a run on the logs folder %1 did not finish: %2 packages were still waiting "
                                    "(%3). Run the same command with --resume to compile them, or delete that "
                                    "file to start afresh.")
                         .arg(logs)
                         .arg(left.packages.size())
                         .arg(journal.Path()));
        return ExitStatus::CannotStart;
    }
    if (resumed) {
        // What the run left is taken as it was; the PATHs are not searched again.
        QStringList existing;
        for (const QString &package : left.packages) {
            if (FileExists(package))
                existing << package;
        }
        queue.AddBatch(existing, true);
        QString note
            = QStringLiteral("resuming the run on %1: %2 packages were left").arg(logs).arg(left.packages.size());
        if (existing.size() < left.packages.size())
            note += QStringLiteral(", of which %1 no longer exist and are passed over")
                        .arg(left.packages.size() - existing.size());
        PrintMessage(note);
    } else {
        GatherPackages(sources, !options.noSubfolders, queue);
    }

    TRunReport description;
    description.started = QDateTime::currentDateTimeUtc();
    description.compiler = config.compilerFolder;
    description.jobs = config.compilers;
    description.logs = logs;
    description.host = QSysInfo::machineHostName();
    const QString reportFile = options.reportFile.isEmpty() ? QString() : CommandLinePath(options.reportFile);
    const QString junitFile = options.junitFile.isEmpty() ? QString() : CommandLinePath(options.junitFile);
    TReportKeeper reports(reportFile, junitFile, description);
    const QList<TReportPackage> carried = resumed ? carriedRecords(reportFile, queue) : QList<TReportPackage>();
    reports.SetPackages(queue, carried);
    QString reportError;
    if (!reports.Start(&reportError)) {
        PrintMessage(reportError);
        return ExitStatus::BadUsage;
    }

    int carriedPrinted = 0;
    int carriedFailed = 0;
    for (const TReportPackage &record : carried)
        ++(record.outcome == TReportOutcome::Printed ? carriedPrinted : carriedFailed);
    const TProgressPrinter::TMode mode = options.quiet ? TProgressPrinter::TMode::Quiet
        : IsTerminal(stderr)                           ? TProgressPrinter::TMode::Terminal
                                                       : TProgressPrinter::TMode::Lines;
    TProgressPrinter progress(mode, static_cast<int>(reports.Report().packages.size()), carriedPrinted, carriedFailed);
    if (carriedPrinted + carriedFailed > 0)
        PrintMessage(QStringLiteral("%1 packages finished before the run was stopped are counted from %2")
                         .arg(carriedPrinted + carriedFailed)
                         .arg(reportFile));

    if (queue.Count() == 0) {
        if (carried.isEmpty())
            PrintMessage(QStringLiteral("no package files (.opf) to publish"));
        progress.Start();
        for (const QString &problemText : reports.Finish(true))
            PrintMessage(problemText);
        progress.Finish();
        journal.Close();
        return carriedFailed > 0 ? ExitStatus::SomeFailed : ExitStatus::AllPrinted;
    }

    // The entries of the error logs there, as the window lists them, so a failure takes the spelling listed already.
    const QString here = QDir::currentPath();
    TSortedListModel logEntries;
    logEntries.AddBatch(FindErrorLogs(logs), false);
    QDir::setCurrent(here);

    TPublishRun run(config, &queue, &logEntries, &journal, &reports, &progress);
    run.SetResumed(resumed);
    return run.Exec();
}
