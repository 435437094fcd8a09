// The queue journal of the main window: offered back at start when the last run did not end normally, kept in
// step with the package list while the program runs, deleted at a clean exit.
#include "app/Unit1.h"

#include "platform/DialogSeam.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "queue/PackageQueue.h"
#include "queue/QueueJournal.h"
#include "support/SettingsVars.h"

void TForm1::OpenQueueJournal()
{
    m_journal = new TQueueJournal(this);
    // Another copy of the program running from this folder keeps its journal; this one then journals nothing.
    if (!m_journal->Claim(ProgramFolder + TQueueJournal::FileName()))
        return;
    // Reported once the change that failed to be recorded has been handled, never in the middle of it.
    connect(
        m_journal, &TQueueJournal::writeFailed, this,
        [](const QString &path) { Dialogs().ErrorReport(EFileError::CannotCreate(path).Message()); },
        Qt::QueuedConnection);

    const TQueueJournal::TContents left = TQueueJournal::Read(m_journal->Path());
    if (!left.packages.isEmpty()) {
        const QString question
            = QStringLiteral("Zembrix did not close normally. Queue the %1 packages that were waiting again?")
                  .arg(left.packages.size());
        if (Dialogs().Question(question, true)) {
            QStringList existing;
            for (const QString &package : left.packages) {
                if (FileExists(package))
                    existing << package;
            }
            AddPackages(*lbPackages->Items(), existing);
            UpdatePackageCommands();
        }
    }
    // From here the journal follows the list; it starts over with what is queued now (on No, nothing).
    m_journal->Attach(lbPackages->Items());
}

void TForm1::CloseQueueJournal()
{
    if (m_journal)
        m_journal->Close();
}
