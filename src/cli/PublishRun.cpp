#include "cli/PublishRun.h"

#include "cli/ExitStatus.h"
#include "cli/Progress.h"
#include "cli/ReportKeeper.h"
#include "logs/FirstErrorLine.h"
#include "logs/InHandNames.h"
#include "platform/InterruptSignals.h"
#include "platform/SortedListModel.h"
#include "printrun/PrintRun.h"
#include "printrun/RunLauncher.h"
#include "queue/QueueJournal.h"

#include <QEventLoop>

namespace {

// The record of a package the engine has judged or stopped.
TReportPackage recordOf(const TPackageResult &result)
{
    TReportPackage record;
    record.path = result.PackagePath;
    record.seconds = result.Seconds;
    switch (result.EndKind) {
    case TCompilerEndKind::Exited:
        record.exitCode = result.ExitCode;
        break;
    case TCompilerEndKind::Crashed:
#ifdef Q_OS_WIN
        // A crash on Windows is the process's exit code (the exception code); there are no signals.
        record.exitCode = result.CrashCode;
#else
        record.signal = static_cast<int>(result.CrashCode);
#endif
        break;
    case TCompilerEndKind::FailedToStart:
    case TCompilerEndKind::Stopped:
    case TCompilerEndKind::TimedOut:
        break;
    }
    switch (result.Outcome) {
    case TPackageOutcome::Printed:
        record.outcome = TReportOutcome::Printed;
        break;
    case TPackageOutcome::Failed:
        record.outcome = TReportOutcome::Failed;
        record.errorLog = result.ErrorLogPath;
        record.entry = result.PackageName;
        if (const std::optional<TFirstErrorLine> line = FirstErrorLine(result.ErrorLogPath))
            record.firstError = line->text;
        break;
    case TPackageOutcome::Stopped:
        record.outcome = TReportOutcome::Stopped;
        break;
    }
    return record;
}

} // namespace

TPublishRun::TPublishRun(const TEngineConfig &config, TSortedListModel *queue, TSortedListModel *logs,
    TQueueJournal *journal, TReportKeeper *reports, TProgressPrinter *progress, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_queue(queue)
    , m_journal(journal)
    , m_reports(reports)
    , m_progress(progress)
    , m_run(new TPrintRun(queue, logs, this))
    , m_launcher(new TRunLauncher(m_run, this))
{
    connect(m_run, &TPrintRun::packageStarted, this, &TPublishRun::packageStarted);
    connect(m_run, &TPrintRun::packageFinished, this, &TPublishRun::packageFinished);
    connect(m_run, &TPrintRun::packageStopped, this, &TPublishRun::packageStopped);
    connect(m_run, &TPrintRun::fileError, this, [this](const QString &message) { m_fileError = message; });
    connect(m_launcher, &TRunLauncher::refused, this, [this](const QString &message) { m_refusal = message; });
}

TPublishRun::~TPublishRun() = default;

int TPublishRun::Exec()
{
    QEventLoop loop;
    connect(m_run, &TPrintRun::ended, &loop, [this, &loop](bool completed) {
        m_completed = completed;
        // Quit takes effect once this signal's handlers are done: a file error reported right after the end is
        // still taken.
        loop.quit();
    });
    connect(m_launcher, &TRunLauncher::refused, &loop, &QEventLoop::quit);
    TInterruptSignals interrupts;
    connect(&interrupts, &TInterruptSignals::interrupted, this, &TPublishRun::interrupted);
    connect(&interrupts, &TInterruptSignals::interrupted, &loop, [this, &loop] {
        if (!m_run->Running() && !m_launcher->Starting())
            loop.quit();
    });

    // From here the journal follows the queue: what is left of it at a kill can be resumed.
    m_journal->Attach(m_queue);
    m_progress->Start();
    // The compiler folders are taken for this run; another run holding them refuses it, unless copies stand in.
    const TLaunchPreparation preparation = m_launcher->Prepare(m_config);
    if (preparation.refusal) {
        m_refusal = preparation.refusal->message;
    } else {
        if (!preparation.mirrorProblem.isEmpty()) {
            m_progress->Notice(preparation.mirrorProblem + QStringLiteral(" The packages are compiled one at a time."));
            m_reports->SetJobs(1);
        }
        m_launcher->Launch();
        loop.exec();
    }
    m_launcher->Finish();

    const bool complete = m_completed && m_refusal.isEmpty() && m_fileError.isEmpty() && !m_interrupted;
    const QStringList reportProblems = m_reports->Finish(complete);
    for (const QString &problem : reportProblems)
        m_progress->Notice(problem);
    if (!m_refusal.isEmpty())
        m_progress->Notice(m_refusal);
    if (!m_fileError.isEmpty())
        m_progress->Notice(m_fileError);
    // The summary is the last line, whatever came before it.
    m_progress->SetBaseline(m_reports->Report().baseline);
    m_progress->Finish();

    // An emptied queue needs no journal; one a run never got to work on is left as it was found (a fresh run's
    // goes, a resumed run's stays for the next try).
    m_journal->Flush();
    if (m_queue->Count() == 0 || (!m_anyEnded && !m_resumed))
        m_journal->Close();

    if (!m_refusal.isEmpty() || !m_fileError.isEmpty())
        return ExitStatus::CannotStart;
    if (m_interrupted)
        return ExitStatus::Interrupted;
    return m_reports->FailureStatus(m_progress->FailedCount());
}

void TPublishRun::showInHand()
{
    // Named as their error logs would be, which takes a look at the index: only where a progress line shows them.
    if (m_progress->ShowsInHand())
        m_progress->SetInHand(InHandNames(m_config.logsFolder, m_run->PackagesInHand()));
}

void TPublishRun::packageStarted()
{
    showInHand();
}

void TPublishRun::packageFinished(const TPackageResult &result)
{
    m_anyEnded = true;
    // The package has left the queue: its removal reaches the journal's file before anything says it is done, so
    // a kill from here on never has it compiled again on resume.
    m_journal->Flush();
    const TReportPackage record = recordOf(result);
    m_reports->Record(record);
    showInHand();
    if (record.outcome == TReportOutcome::Printed)
        m_progress->Printed(record.path, record.seconds.value_or(0));
    else
        m_progress->Failed(record.path, record.errorLog, record.firstError.value_or(QString()));
}

void TPublishRun::packageStopped(const TPackageResult &result)
{
    m_anyEnded = true;
    m_reports->Record(recordOf(result));
    showInHand();
    m_progress->Stopped(result.PackagePath);
}

void TPublishRun::interrupted(int count)
{
    m_interrupted = true;
    if (m_launcher->Abandon()) {
        m_progress->Notice(QStringLiteral("interrupted before the first package: nothing was compiled"));
        return;
    }
    if (!m_run->Running())
        return;
    if (count == 1) {
        m_run->RequestCancel();
        m_progress->Notice(QStringLiteral(
            "interrupted: the packages in hand are finished, then the run stops (interrupt again to stop them now)"));
    } else if (count == 2) {
        m_progress->Notice(QStringLiteral("interrupted again: stopping the compilers now"));
        m_run->StopNow();
    }
}
