// zembrix-cli publish: everything checked before a run starts (options, settings, paths, the compiler, the logs
// folder and its journal, the reports), then the run itself (TPublishRun).
#include "cli/ChangedPackages.h"
#include "cli/CliConfig.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/PackageSources.h"
#include "cli/Progress.h"
#include "cli/PublishRun.h"
#include "cli/ReportKeeper.h"
#include "cli/ReportPaths.h"
#include "cli/ShardSources.h"
#include "cli/TerminalText.h"
#include "cli/UnnamablePackages.h"
#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogs.h"
#include "logs/FirstErrorLine.h"
#include "platform/Console.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/PartFiles.h"
#include "platform/RegularFile.h"
#include "platform/SortedListModel.h"
#include "printrun/PrintStep.h"
#include "printrun/RunLauncher.h"
#ifndef Q_OS_WIN
#include "printrun/Wine.h"
#endif
#include "queue/LeftQueue.h"
#include "queue/PackageAdmission.h"
#include "queue/PackageQueue.h"
#include "queue/QueueJournal.h"

#include <QDir>
#include <QFileInfo>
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
        // Only a regular file: a pipe under an error log's name would hold the run up before it starts.
        if (!IsRegularFileItself(record.errorLog))
            return record;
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
        if (record.outcome == TReportOutcome::Printed || record.outcome == TReportOutcome::Failed
            || record.outcome == TReportOutcome::Unchanged)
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
    if ((options.explain || options.all) && !options.changed) {
        PrintMessage(QStringLiteral("--explain and --all go with --changed"));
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
    // The folder is this run's now: a temporary file there is what a run killed before it left.
    RemoveLeftoverPartFiles(logs);

    TSortedListModel queue;
    UsePackageIdentity(queue);
    TGathered gathered;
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
                + (IsRefusal(left.why) ? QStringLiteral(": it ") + left.why : QString())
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
        // What the run left is taken as it was; the PATHs are not searched again. A journal is a file like any
        // other, though: what it names is queued only when the queue would take it from a PATH, a package file.
        QStringList existing;
        QStringList refused;
        qsizetype missing = 0;
        for (const QString &package : left.packages) {
            const QFileInfo info(package);
            if (!info.exists() && !info.isSymLink())
                ++missing;
            else if (IsPackageFile(package))
                existing << package;
            else
                refused << package;
        }
        AddPackages(queue, existing);
        QString note = QStringLiteral("resuming the run on %1: %2 packages were left")
                           .arg(logs, QString::number(left.packages.size()));
        if (missing > 0)
            note += QStringLiteral(", of which %1 no longer exist and are passed over").arg(missing);
        PrintMessage(note);
        for (const QString &path : std::as_const(refused))
            PrintMessage(QStringLiteral("the queue journal names %1, which is not a package file (.opf): not compiled")
                             .arg(QuotedName(path)));
    } else {
        if (options.resume) {
            PrintMessage(sources.packages.isEmpty() && sources.folders.isEmpty()
                    ? QStringLiteral("nothing to resume on %1: no run there was left unfinished").arg(logs)
                    : QStringLiteral("nothing to resume on %1: no run there was left unfinished; publishing afresh")
                          .arg(logs));
        }
        gathered = options.shard ? GatherShard(sources, !options.noSubfolders, *options.shard, queue)
                                 : GatherPackages(sources, !options.noSubfolders, queue);
    }
    // Package files that no name can reach fail here, each with its error log, rather than vanish from the run.
    QStringList unnamableProblems;
    const QList<TReportPackage> unnamable
        = KeepUnnamableFailures(SortedUnnamable(std::move(gathered.unnamable)), logs, unnamableProblems);
    for (const QString &problemText : std::as_const(unnamableProblems))
        PrintMessage(problemText);

    // With --changed, what is unchanged since it last printed here leaves the queue; every run forgets what it is
    // about to compile.
    TChangedPackages changed(options, config);
    if (const QString ledgerProblem = changed.Open(logs); !ledgerProblem.isEmpty()) {
        PrintMessage(ledgerProblem);
        return ExitStatus::CannotStart;
    }
    const QList<TReportPackage> unchanged = changed.TakeUnchanged(queue, logs);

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
    // A report replaces its file whole: never a package of this run, a file the logs folder keeps, the other report.
    const QString clash = ReportPathClash(reportFile, junitFile, logs, &queue);
    if (!clash.isEmpty()) {
        PrintMessage(clash);
        return ExitStatus::BadUsage;
    }
    TReportKeeper reports(reportFile, junitFile, description);
    const QList<TReportPackage> carried
        = (resumed ? carriedRecords(reportFile, queue, logs) : QList<TReportPackage>()) + unchanged;
    reports.SetPackages(queue, carried + unnamable);
    QString reportError;
    if (!reports.Start(&reportError)) {
        PrintMessage(reportError);
        return ExitStatus::BadUsage;
    }

    int carriedPrinted = 0;
    int carriedFailed = 0;
    int carriedUnchanged = 0;
    for (const TReportPackage &record : carried)
        ++(record.outcome == TReportOutcome::Printed       ? carriedPrinted
                : record.outcome == TReportOutcome::Failed ? carriedFailed
                                                           : carriedUnchanged);
    const TProgressPrinter::TMode mode = options.quiet ? TProgressPrinter::TMode::Quiet
        : IsTerminal(stderr)                           ? TProgressPrinter::TMode::Terminal
                                                       : TProgressPrinter::TMode::Lines;
    TProgressPrinter progress(mode, static_cast<int>(reports.Report().packages.size()), carriedPrinted, carriedFailed);
    if (options.changed)
        progress.SetUnchanged(carriedUnchanged);
    if (carriedPrinted + carriedFailed > 0)
        PrintMessage(QStringLiteral("%1 packages finished before the run was stopped are counted from %2")
                         .arg(carriedPrinted + carriedFailed)
                         .arg(reportFile));
    for (const TReportPackage &record : unnamable) {
        progress.Failed(record.path, record.errorLog, record.firstError.value_or(QString()));
        reports.Record(record);
    }

    if (queue.Count() == 0) {
        // Nothing found at all is a wrong path or mount more often than an empty catalogue: a failure of its own,
        // unless asked for. The packages of other shards count as found.
        const bool nothingFound = !resumed && gathered.found == 0;
        if (carried.isEmpty() && !options.resume && unnamable.isEmpty())
            PrintMessage(nothingFound ? QStringLiteral("no package files (.opf) in the PATHs given")
                                      : QStringLiteral("no package files (.opf) to publish"));
        progress.Start();
        for (const QString &problemText : reports.Finish(true))
            PrintMessage(problemText);
        progress.Finish();
        journal.Close();
        if (progress.FailedCount() > 0)
            return ExitStatus::SomeFailed;
        return nothingFound && !options.allowEmpty ? ExitStatus::NothingFound : ExitStatus::AllPrinted;
    }

    if (const QString forgetProblem = changed.ForgetQueued(queue); !forgetProblem.isEmpty()) {
        PrintMessage(forgetProblem);
        return ExitStatus::CannotStart;
    }

    // The entries of the error logs there, as the window lists them, so a failure takes the spelling listed already.
    const QString here = QDir::currentPath();
    TSortedListModel logEntries;
    logEntries.AddBatch(FindErrorLogs(logs), false);
    QDir::setCurrent(here);

    TPublishRun run(config, &queue, &logEntries, &journal, &reports, &progress);
    run.SetResumed(resumed);
    run.SetEndedHook([&changed](const TPackageResult &result) {
        changed.Ended(result.PackagePath, result.Outcome == TPackageOutcome::Printed);
    });
    return run.Exec();
}
