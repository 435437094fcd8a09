// Error log commands of the main window: the start-up listing, View error log, Delete error log(s).
#include "app/Unit1.h"

#include "logs/ErrorLogs.h"
#include "logs/ViewLog01.h"
#include "platform/DialogSeam.h"
#include "platform/HandlerGuard.h"
#include "support/SettingsVars.h"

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
        const QString text = ReadErrorLogText(ErrorLogPath(ProgramFolder, entry));
        ShowErrorLog(entry, text, this);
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
        const QString left = DeleteErrorLog(ProgramFolder, lbLogs->Items()->Item(i));
        if (left.isEmpty())
            lbLogs->Items()->Delete(i);
        else
            kept.prepend(left);
    }
    UpdateLogCommands();
    if (!kept.isEmpty())
        Dialogs().ErrorReport(CannotDeleteReport(kept));
}
