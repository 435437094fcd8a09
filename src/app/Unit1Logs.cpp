// Error log commands of the main window: the start-up listing, View error log, Delete error log(s), Queue again
// and the list's context menu.
#include "app/Unit1.h"

#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogs.h"
#include "logs/ViewLog01.h"
#include "platform/DialogSeam.h"
#include "platform/FileSystem.h"
#include "platform/HandlerGuard.h"
#include "queue/PackageQueue.h"
#include "support/SettingsVars.h"

#include <QMenu>

void TForm1::ListErrorLogs()
{
    // One merge of the whole batch: thousands of logs from earlier runs list as fast as a few. Entries are
    // not checked against each other; each file on disk gives its own.
    lbLogs->Items()->AddBatch(FindErrorLogs(ProgramFolder), false);
}

void TForm1::hbViewErrorLogClick()
{
    GuardHandler([this] {
        // The focused entry, selected or not: with several selected, the one the user last moved to.
        const int index = lbLogs->ItemIndex();
        if (index < 0)
            return;
        const QString entry = lbLogs->Items()->Item(index);
        // A log removed from disk since it was listed ends the command with the error report; it stays listed.
        // Its size decides how it is shown: a huge log is never read whole before the viewer opens.
        ShowErrorLogFile(entry, ErrorLogPath(ProgramFolder, entry), this, ErrorLogPackage(ProgramFolder, entry));
    });
}

void TForm1::hbDeleteErrorLogsClick()
{
    if (lbLogs->SelCount() == 0)
        return;
    QStringList kept;
    // From the last entry up, so the positions still to visit keep their entries while others go.
    for (int i = lbLogs->Count() - 1; i >= 0; --i) {
        if (!lbLogs->Selected(i))
            continue;
        // A file that is gone already is no failure: its entry just goes. A file still on disk (a read-only
        // program folder, a file the system holds) keeps its entry, so the list never shows as deleted what
        // would come back at the next start.
        const QString entry = lbLogs->Items()->Item(i);
        const QString left = DeleteErrorLog(ProgramFolder, entry);
        if (left.isEmpty()) {
            ForgetDeletedErrorLog(ProgramFolder, entry);
            lbLogs->Items()->Delete(i);
        } else {
            kept.prepend(left);
        }
    }
    UpdateLogCommands();
    if (!kept.isEmpty())
        Dialogs().ErrorReport(CannotDeleteReport(kept));
}

void TForm1::QueueAgain1Click()
{
    if (lbLogs->SelCount() == 0)
        return;
    QStringList packages;
    int skipped = 0;
    for (const int row : lbLogs->SelectedRows()) {
        const QString package = ErrorLogPackage(ProgramFolder, lbLogs->Items()->Item(row));
        if (FileExists(package))
            packages.append(package);
        else
            ++skipped;
    }
    // As Add package(s) does, during a run too: the run takes its next package from the top of the queue afresh
    // each time, so the packages queued now are compiled in the same run.
    AddPackages(*lbPackages->Items(), packages);
    UpdatePackageCommands();
    if (skipped == 1) {
        Dialogs().Information(QStringLiteral(
            "1 selected package could not be queued again: its package file is unknown or no longer exists."));
    } else if (skipped > 1) {
        Dialogs().Information(QStringLiteral("%1 selected packages could not be queued again: their package files "
                                             "are unknown or no longer exist.")
                                  .arg(skipped));
    }
}

void TForm1::SetUpLogsPopup()
{
    m_logsPopup = new QMenu(this);
    m_logsPopup->setObjectName(QStringLiteral("LogsPopup1"));
    const auto item = [this](const char *name, const QString &text, void (TForm1::*handler)()) {
        QAction *action = m_logsPopup->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this,
            [this, handler] { GuardHandler([this, handler] { (this->*handler)(); }); });
    };
    item("ViewErrorLog1", QStringLiteral("&View error log"), &TForm1::hbViewErrorLogClick);
    item("QueueAgain2", QStringLiteral("&Queue again"), &TForm1::QueueAgain1Click);
    item("DeleteErrorLogs1", QStringLiteral("&Delete error log(s)"), &TForm1::hbDeleteErrorLogsClick);
    lbLogs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbLogs, &QWidget::customContextMenuRequested, this, &TForm1::lbLogsContextPopup);
    // The print run enables the log commands one by one as it lists a failure; Queue Again goes with them.
    connect(Delete1, &QAction::enabledChanged, QueueAgain1, &QAction::setEnabled);
}

void TForm1::lbLogsContextPopup(const QPoint &position)
{
    // Its commands are available exactly when the menu's are.
    const bool enabled = Delete1->isEnabled();
    for (QAction *action : m_logsPopup->actions())
        action->setEnabled(enabled);
    m_logsPopup->popup(lbLogs->viewport()->mapToGlobal(position));
}

void TForm1::RemoveLogEntries(const QStringList &entries)
{
    for (const QString &entry : entries) {
        const int row = lbLogs->Items()->Find(entry);
        if (row >= 0)
            lbLogs->Items()->Delete(row);
    }
    UpdateLogCommands();
}
