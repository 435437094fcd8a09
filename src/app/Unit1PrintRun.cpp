// Print run commands of the main window: Publish ebooks, Cancel print run and the timer.
#include "app/Unit1.h"

#include "platform/DialogSeam.h"
#include "platform/FileError.h"
#include "printrun/CompilerContract.h"
#include "printrun/ElapsedTime.h"
#include "printrun/PrintStep.h"
#include "support/SettingsVars.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace {

// The timer's two modes are told apart by its interval alone.
constexpr int ElapsedInterval = 1000;
constexpr int ResetInterval = 750;

const QString ElapsedCaption = QStringLiteral("Elapsed:  ");

} // namespace

void TForm1::hbPublishClick()
{
    // Publish is disabled while a run goes on; a click that still gets here (nested in the run's step between
    // packages) has nothing to do: the run already compiles everything queued, new entries included.
    if (m_running)
        return;
    if (!CompilerExists(CompilerFolder)) {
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

    EnterRunningState();
    bool completed = false;
    std::optional<EFileError> failure;
    try {
        completed = PublishQueue();
    } catch (const EFileError &error) {
        // A log that cannot be read or an error log that cannot be written stops the run before the package is
        // taken off the queue: nothing is lost, and the window goes back to idle before the report is shown.
        failure = error;
    } catch (...) {
        // Whatever else goes wrong, the window is not left in the running state.
        EndRunCancelled();
        throw;
    }
    if (completed)
        EndRunNormally();
    else
        EndRunCancelled();
    if (failure)
        Dialogs().ErrorReport(failure->Message());
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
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
    hbCancelPrintRun->setEnabled(true);
    hbCancelPrintRun->repaint();
    CancelPrintRun1->setEnabled(true);
}

/// Compiles the queue from the top until it is empty (true) or a cancel is honoured (false).
bool TForm1::PublishQueue()
{
    const TListedEntry listedEntry = [this](const QString &name) {
        const int listed = lbLogs->Items()->Find(name);
        return listed >= 0 ? lbLogs->Items()->Item(listed) : name;
    };
    // The top entry is taken afresh for every package: entries added or removed between packages are simply
    // part of the queue the loop sees next.
    while (lbPackages->Count() > 0) {
        if (CancelRequested)
            return false;
        const QString package = lbPackages->Items()->Item(0);
        const TPackageResult result = PrintPackage(CompilerFolder, package, ProgramFolder, listedEntry);
        m_runPrinted += result.Outcome == TPackageOutcome::Printed;
        m_runFailed += result.Outcome == TPackageOutcome::Failed;
        if (result.Outcome == TPackageOutcome::Failed) {
            // Its file is written by now, so the entry never stands without a log behind it.
            if (lbLogs->Items()->Find(result.PackageName) < 0)
                lbLogs->Items()->Add(result.PackageName);
            hbDeleteErrorLogs->setEnabled(true);
            Delete1->setEnabled(true);
            hbViewErrorLog->setEnabled(true);
            View1->setEnabled(true);
        }
        // Events the program posts itself run while the compiler works and may have changed the queue: remove
        // the package that was compiled, wherever it stands now.
        TSortedListModel *queue = lbPackages->Items();
        const int done = queue->Count() > 0 && queue->Item(0) == package ? 0 : queue->Find(package);
        if (done >= 0)
            queue->Delete(done);
        // The view lays its rows out again after a removal only when its timer fires, and a repaint before that would
        // paint an empty list (and the timer's layout would paint it a second time): lay out first, then paint once.
        lbPackages->doItemsLayout();
        lbPackages->RepaintNow();
        QCoreApplication::processEvents();
        // Entries added during the run go beyond the maximum set at its start; the bar then stays full.
        ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
    }
    return true;
}

void TForm1::EndRunNormally()
{
    m_running = false;
    Timer1->stop();
    Timer1->setInterval(ResetInterval);
    Timer1->start();
    hbCancelPrintRun->setEnabled(false);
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
    CancelPrintRun1->setEnabled(false);
    lbPackages->setEnabled(true);
    UpdatePackageCommands();
    Timer1->stop();
    Timer1->setInterval(ResetInterval);
    Timer1->start();
    AnnounceRunEnd(true, m_runPrinted, m_runFailed, RunStartTime.msecsTo(QDateTime::currentDateTimeUtc()));
}

bool TForm1::HoldCloseUntilRunEnds()
{
    if (!m_running)
        return false;
    // The run's loop is somewhere below this call and touches the window again after the current package, so the
    // window must outlive it: the package in hand is finished, the run stops before the next one, and the window
    // closes then (writing the settings once, as any close does).
    m_closeAfterRun = true;
    CancelRequested = true;
    return true;
}

void TForm1::hbCancelPrintRunClick()
{
    // Stops nothing at once: the run reads the request before its next package.
    CancelRequested = true;
    QCoreApplication::processEvents();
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
