// Print run commands of the main window: Publish ebooks, Cancel print run and the timer. The run itself
// (printrun/PrintRun) is driven by the compilers' ends; the window follows it through its signals.
#include "app/Unit1.h"

#include "logs/ErrorLogIndex.h"
#include "platform/DialogSeam.h"
#include "platform/HandlerGuard.h"
#include "printrun/ElapsedTime.h"
#include "printrun/PrintRun.h"
#include "printrun/RunLauncher.h"
#include "queue/QueueJournal.h"
#include "support/SettingsVars.h"

#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

// The timer's two modes are told apart by its interval alone.
constexpr int ElapsedInterval = 1000;
constexpr int ResetInterval = 750;

const QString ElapsedCaption = QStringLiteral("Elapsed:  ");
const QString CancelCaption = QStringLiteral("Cancel print run");
// Shown once a cancel has been taken while a compiler still works; choosing the command again offers to stop it.
const QString CancellingCaption = QStringLiteral("Cancelling...");

} // namespace

void TForm1::ConnectPrintRun()
{
    m_run = new TPrintRun(lbPackages->Items(), lbLogs->Items(), this);
    connect(m_run, &TPrintRun::packageStarted, this, &TForm1::ShowPackagesInHand);
    connect(m_run, &TPrintRun::packageFinished, this, &TForm1::PackageFinished);
    connect(m_run, &TPrintRun::ended, this, &TForm1::RunEnded);
    connect(m_run, &TPrintRun::fileError, this, [](const QString &message) { Dialogs().ErrorReport(message); });
    m_launcher = new TRunLauncher(m_run, this);
    connect(m_launcher, &TRunLauncher::refused, this, [this](const QString &refusal) {
        RunEnded(false);
        Dialogs().Information(refusal);
    });
}

void TForm1::hbPublishClick()
{
    // Publish is disabled while a run goes on; a click that still gets here has nothing to do: the run already
    // compiles everything queued, new entries included.
    if (m_running)
        return;
    const TEngineConfig config = EngineConfig();
    const std::optional<TRunRefusal> refusal = TRunLauncher::Check(config);
    if (refusal && refusal->kind == TRunRefusalKind::NoCompiler) {
        Dialogs().Information(QStringLiteral("quarVel could not be found in the folder:\r\n\r\n") + CompilerFolder
            + QStringLiteral("\r\n\r\n") + QStringLiteral("Please set the correct path to quarVel in the")
            + QStringLiteral("\r\n") + QStringLiteral("Application > Options menu screen."));
        return;
    }
    if (lbPackages->Count() == 0) {
        Dialogs().Information(
            QStringLiteral("Please add one or more package files (\".opf\") to publish as an ebook."));
        return;
    }
    // A Windows compiler needs Wine: refused before anything changes when Wine is missing or cannot start it.
    if (refusal) {
        Dialogs().Information(refusal->message);
        return;
    }

    // The compiler folders are taken first: when another run holds the compiler folder and no copy of it can be
    // made, nothing has changed yet.
    const TLaunchPreparation preparation = m_launcher->Prepare(config);
    if (preparation.refusal) {
        Dialogs().Information(preparation.refusal->message);
        return;
    }
    const QString mirrorProblem = preparation.mirrorProblem;
    EnterRunningState();
    m_launcher->Launch();
    // Shown once the run has started: it goes on underneath, with one compiler.
    if (!mirrorProblem.isEmpty() && !m_mirrorProblemShown) {
        m_mirrorProblemShown = true;
        Dialogs().Information(mirrorProblem + QStringLiteral("\r\n\r\nThe packages are compiled one at a time."));
    }
}

TEngineConfig TForm1::EngineConfig() const
{
    TEngineConfig config;
    config.compilerFolder = CompilerFolder;
    config.logsFolder = ProgramFolder;
    // From 1 to the number of logical processors, as the Options dialog offers.
    config.compilers = std::clamp(SimultaneousCompilers, 1, std::max(1, QThread::idealThreadCount()));
    config.timeLimitSeconds = CompilerTimeLimit;
    config.wineCommand = WineCommand;
    config.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return config;
}

bool TForm1::AbandonWineStart()
{
    // Nothing compiles yet while Wine is readied: the run simply ends.
    if (!m_launcher->Abandon())
        return false;
    RunEnded(false);
    return true;
}

void TForm1::ShowPackagesInHand()
{
    // With one compiler the package in hand is always the top entry; with several, bold shows which are.
    if (m_run->CompilerCount() > 1)
        lbPackages->SetEmphasized(m_run->PackagesInHand());
}

void TForm1::EnterRunningState()
{
    // First of all, so that nothing handled from here on can start a second run or count as idle.
    m_running = true;
    ProgressBar1->setValue(0);
    ProgressBar1->setMinimum(0);
    ProgressBar1->setMaximum(lbPackages->Count());
    RunStartTime = QDateTime::currentDateTimeUtc();
    lblTime->setText(ElapsedCaption + QStringLiteral("00:00:00"));
    lblTime->repaint();
    // A coarse timer may fire up to 5% early, and a tick at 1.95 s would still show one second.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(ElapsedInterval);
    Timer1->start();
    CancelRequested = false;
    m_runPrinted = m_runFailed = 0;
    lbPackages->setEnabled(false);
    hbPublish->setEnabled(false);
    hbPublish->repaint();
    Publish1->setEnabled(false);
    hbDeletePackages->setEnabled(false);
    DeletePackages1->setEnabled(false);
    hbCancelPrintRun->setText(CancelCaption);
    hbCancelPrintRun->setEnabled(true);
    hbCancelPrintRun->repaint();
    CancelPrintRun1->setEnabled(true);
}

void TForm1::PackageFinished(const TPackageResult &result)
{
    ShowPackagesInHand();
    ++(result.Outcome == TPackageOutcome::Failed ? m_runFailed : m_runPrinted);
    if (result.Outcome == TPackageOutcome::Failed) {
        hbDeleteErrorLogs->setEnabled(true);
        Delete1->setEnabled(true);
        hbViewErrorLog->setEnabled(true);
        View1->setEnabled(true);
    } else if (!result.ClearedEntries.isEmpty()) {
        // A package that compiles after failing no longer stands under Failed Printings.
        RemoveLogEntries(result.ClearedEntries);
    }
    // Painted at once, with the scroll range brought up to date first, so that it is painted once per package.
    lbPackages->RepaintNow();
    // Entries added during the run go beyond the maximum set at its start; the bar then stays full.
    ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
}

void TForm1::RunEnded(bool completed)
{
    lbPackages->SetEmphasized({});
    m_launcher->Finish();
    if (completed)
        EndRunNormally();
    else
        EndRunCancelled();
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TForm1::EndRunNormally()
{
    m_running = false;
    CancelRequested = false;
    Timer1->stop();
    Timer1->setInterval(ResetInterval);
    Timer1->start();
    hbCancelPrintRun->setEnabled(false);
    hbCancelPrintRun->setText(CancelCaption);
    CancelPrintRun1->setEnabled(false);
    lbPackages->setEnabled(true);
    // Publish and Delete package(s) stay as the run's start left them: disabled, the queue being empty.
    AnnounceRunEnd(false, m_runPrinted, m_runFailed, RunStartTime.msecsTo(QDateTime::currentDateTimeUtc()));
}

void TForm1::EndRunCancelled()
{
    m_running = false;
    CancelRequested = false;
    hbCancelPrintRun->setEnabled(false);
    hbCancelPrintRun->setText(CancelCaption);
    CancelPrintRun1->setEnabled(false);
    lbPackages->setEnabled(true);
    UpdatePackageCommands();
    Timer1->stop();
    Timer1->setInterval(ResetInterval);
    Timer1->start();
    AnnounceRunEnd(true, m_runPrinted, m_runFailed, RunStartTime.msecsTo(QDateTime::currentDateTimeUtc()));
}

bool TForm1::AskToStopCompiler(bool atExit)
{
    const QStringList inHand = m_run->PackagesInHand();
    if (inHand.isEmpty())
        return false;
    // Named as their error logs would be, so that packages of one name in a library's books are told apart.
    const QStringList names = ErrorLogEntriesFor(ProgramFolder, inHand);
    QString outcome;
    if (!atExit) {
        outcome = inHand.size() == 1 ? QStringLiteral("The package stays in the queue.")
                                     : QStringLiteral("The packages stay in the queue.");
    } else if (m_journal && m_journal->Following()) {
        outcome = QStringLiteral("What is left in the queue is offered again when Zembrix next starts.");
    } else {
        // Nothing records the queue (a folder without a journal): it ends with the window.
        outcome = QStringLiteral("What is left in the queue is discarded when Zembrix closes.");
    }
    const QString text = QStringLiteral("quarVEL is still compiling %1. Stop it now? %2")
                             .arg(names.join(QStringLiteral(", ")), outcome);
    return Dialogs().Question(text, false);
}

bool TForm1::HoldCloseUntilRunEnds()
{
    if (!m_running)
        return false;
    // Whatever the answer and however the run ends, what it leaves queued is kept for the next start.
    m_keepQueueAtExit = true;
    // Nothing compiles yet while Wine is readied: the window just closes.
    if (AbandonWineStart()) {
        m_closeAfterRun = false;
        return false;
    }
    // The run goes on underneath the question; by the time it is answered it may have ended, and then the window
    // simply closes.
    const bool stopNow = AskToStopCompiler(true);
    if (!m_running)
        return false;
    // The window outlives the run: the package in hand is finished (or stopped), the run stops before the next
    // one, and the window closes then (writing the settings once, as any close does).
    m_closeAfterRun = true;
    CancelRequested = true;
    m_run->RequestCancel();
    if (stopNow)
        m_run->StopNow();
    ShowCancelTaken();
    return true;
}

void TForm1::hbCancelPrintRunClick()
{
    if (!m_running || AbandonWineStart())
        return;
    if (!m_run->CancelRequested()) {
        // Stops nothing at once: the run stops after the package in hand.
        CancelRequested = true;
        m_run->RequestCancel();
        ShowCancelTaken();
        return;
    }
    // Asked again while the same package still compiles: offer to stop the compiler itself.
    if (AskToStopCompiler(false) && m_running)
        m_run->StopNow();
}

void TForm1::ShowCancelTaken()
{
    hbCancelPrintRun->setText(CancellingCaption);
    hbCancelPrintRun->repaint();
}

void TForm1::Timer1Timer()
{
    if (Timer1->interval() == ElapsedInterval) {
        // From the run's start date and time, so a run past midnight still shows its true length.
        const qint64 elapsed = RunStartTime.msecsTo(QDateTime::currentDateTimeUtc());
        lblTime->setText(ElapsedCaption + FormatElapsed(elapsed, TimeSeparator()));
        lblTime->repaint();
    } else {
        Timer1->stop();
        ProgressBar1->setValue(0);
    }
}
