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
#include "cli/ReportNames.h"
#include "cli/ShardSources.h"
#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogs.h"
#include "logs/FirstErrorLine.h"
#include "platform/Console.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/SortedListModel.h"
#include "printrun/JUnitReport.h"
#include "printrun/RunBaseline.h"
#include "printrun/RunLauncher.h"
#ifndef Q_OS_WIN
#include "printrun/Wine.h"
#endif
#include "queue/LeftQueue.h"
#include "queue/QueueJournal.h"

#include <QDir>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace {

// The record of a package that an earlier run finished after it last wrote its report: the error log index tells
// whether it failed (a failure is recorded there before the package leaves the queue, and a package that prints
// takes its records away).
std::optional<TReportPackage> recoveredRecord(const QString &path, const QString &logs)
{
    TReportPackage record;
    record.path = path;
    try {
        const QStringList entries = ErrorLogIndex(logs).EntriesOf(path);
        if (entries.isEmpty()) {
            record.outcome = TReportOutcome::Printed;
            return record;
        }
        record.outcome = TReportOutcome::Failed;
        record.entry = entries.first();
        record.errorLog = ErrorLogPath(logs, record.entry);
        if (const std::optional<TFirstErrorLine> line = FirstErrorLine(record.errorLog))
            record.firstError = line->text;
        return record;
    } catch (const EFileError &) {
        return std::nullopt;
    }
}

// The records of the packages that an earlier, unfinished run of the same report finished, to carry over into the
// resumed run: those it recorded, and those it finished after its last write (as the error log index tells).
QList<TReportPackage> carriedRecords(const QString &reportFile, const TSortedListModel &queue, const QString &logs)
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
        if (queued.contains(record.path))
            continue;
        if (record.outcome == TReportOutcome::Printed || record.outcome == TReportOutcome::Failed)
            carried << record;
        else if (const std::optional<TReportPackage> recovered = recoveredRecord(record.path, logs))
            carried << *recovered;
    }
    return carried;
}

bool WineFound(const QString &wine)
{
#ifdef Q_OS_WIN
    Q_UNUSED(wine)
    return true;
#else
    return !FindWine(wine).isEmpty();
#endif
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
    // Read before anything is written: the baseline may be the report this run replaces (last night's, kept under
    // the same name).
    std::optional<TRunBaseline> baseline;
    if (!options.baselineFile.isEmpty()) {
        QString error;
        baseline = TRunBaseline::Read(CommandLinePath(options.baselineFile), &error);
        if (!baseline) {
            PrintMessage(QStringLiteral("--baseline: ") + error);
            return ExitStatus::BadUsage;
        }
    }
    // A Wine command in Zembrix.ini that cannot be used is said here, unless --wine stands in for it.
    if (!options.wine) {
        for (const QString &notice : settings.values.notices)
            PrintMessage(notice);
    }
    const TEngineConfig config = EngineConfigFor(options, settings);

    if (const std::optional<TRunRefusal> refusal = TRunLauncher::Check(config)) {
        if (refusal->kind == TRunRefusalKind::NoCompiler)
            PrintMessage(QStringLiteral("quarVEL could not be found in the folder %1 (give its folder with --compiler "
                                        "DIR, or set it in the window's File > Options)")
                             .arg(config.compilerFolder));
        else if (options.wine && !WineFound(*options.wine))
            // The engine's message names the setting; here the launcher came from the command line.
            PrintMessage(QStringLiteral("quarVel.exe is a Windows program, and the Wine launcher given with --wine "
                                        "(%1) was not found.")
                             .arg(*options.wine));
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
        if (journal.InUseElsewhere())
            PrintMessage(QStringLiteral("the logs folder %1 is in use by another run of Zembrix (its window or "
                                        "zembrix-cli); wait until it has ended, or give another folder with --logs "
                                        "DIR")
                             .arg(logs));
        else
            PrintMessage(QStringLiteral("the logs folder %1 cannot be written: %2 cannot be made there")
                             .arg(logs, TQueueJournal::FileName()));
        return ExitStatus::CannotStart;
    }

    TSortedListModel queue;
    const TQueueJournal::TContents found = TQueueJournal::Read(journal.Path());
    if (!found.packages.isEmpty() && !options.resume) {
        PrintMessage(
            (found.keptAtExit ? QStringLiteral("the window was closed during a print run on the logs folder %1 and "
                                               "kept %2 packages queued (%3).")
                              : QStringLiteral("a run on the logs folder %1 did not finish: %2 packages were still "
                                               "waiting (%3)."))
                .arg(logs, QString::number(found.packages.size()), journal.Path())
            + QStringLiteral(" Run the same command with --resume to compile them, or delete that file to start "
                             "afresh."));
        return ExitStatus::CannotStart;
    }
    // A journal that could not be read in full is put aside, so that nothing it held is lost to this run's.
    const TLeftQueue left = TakeLeftQueue(journal.Path());
    if (left.Damaged()) {
        const QString damage = left.unreadable
            ? QStringLiteral("the queue journal %1 could not be read").arg(journal.Path())
            : QStringLiteral("%1 records of the queue journal %2 could not be read")
                  .arg(QString::number(left.unreadRecords), journal.Path());
        if (left.stuck) {
            PrintMessage(
                damage + QStringLiteral(", and it cannot be moved aside; move it away to run on this logs folder"));
            return ExitStatus::CannotStart;
        }
        PrintMessage(damage + QStringLiteral("; it was kept as %1").arg(left.keptAs));
    }
    const bool resumed = !left.packages.isEmpty();
    if (resumed) {
        // What the run left is taken as it was; the PATHs are not searched again.
        QStringList existing;
        for (const QString &package : left.packages) {
            if (FileExists(package))
                existing << package;
        }
        queue.AddBatch(existing, true);
        QString note = QStringLiteral("resuming the run on %1: %2 packages were left")
                           .arg(logs, QString::number(left.packages.size()));
        if (existing.size() < left.packages.size())
            note += QStringLiteral(", of which %1 no longer exist and are passed over")
                        .arg(left.packages.size() - existing.size());
        PrintMessage(note);
    } else {
        if (options.resume) {
            PrintMessage(sources.packages.isEmpty() && sources.folders.isEmpty()
                    ? QStringLiteral("nothing to resume on %1: no run there was left unfinished").arg(logs)
                    : QStringLiteral("nothing to resume on %1: no run there was left unfinished; publishing afresh")
                          .arg(logs));
        }
        if (options.shard)
            GatherShard(sources, !options.noSubfolders, *options.shard, queue);
        else
            GatherPackages(sources, !options.noSubfolders, queue);
    }

    TRunReport description;
    description.started = QDateTime::currentDateTimeUtc();
    description.compiler = config.compilerFolder;
    description.jobs = config.compilers;
    description.logs = logs;
    description.host = QSysInfo::machineHostName();
    if (options.shard)
        description.shard = QStringLiteral("%1/%2").arg(options.shard->number).arg(options.shard->count);
    const QString reportFile = options.reportFile.isEmpty() ? QString() : CommandLinePath(options.reportFile);
    const QString junitFile = options.junitFile.isEmpty() ? QString() : CommandLinePath(options.junitFile);
    TReportKeeper reports(reportFile, junitFile, description, options.junitMaxText.value_or(JUnitDefaultTextLimit));
    const QList<TReportPackage> carried = resumed ? carriedRecords(reportFile, queue, logs) : QList<TReportPackage>();
    const TReportNamer namer(sources);
    reports.SetPackages(queue, carried, [&namer](const QString &path) { return namer.NameOf(path); });
    if (baseline)
        reports.SetBaseline(*baseline);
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
        if (carried.isEmpty() && !options.resume)
            PrintMessage(QStringLiteral("no package files (.opf) to publish"));
        progress.Start();
        for (const QString &problemText : reports.Finish(true))
            PrintMessage(problemText);
        progress.SetBaseline(reports.Report().baseline);
        progress.Finish();
        journal.Close();
        return reports.FailureStatus(carriedFailed);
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
