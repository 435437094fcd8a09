// The program folder's claim and the queue journal of the main window: one program at a time uses a program
// folder; the queue an earlier run left is offered back at start; the journal follows the package list while the
// program runs and is deleted at a clean exit, or kept for the next start at an exit during a print run.
#include "app/Unit1.h"

#include "platform/DialogSeam.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "queue/LeftQueue.h"
#include "queue/PackageQueue.h"
#include "queue/QueueJournal.h"
#include "support/SettingsVars.h"

#include <QDir>

QString FolderInUseMessage(const QString &folder)
{
    return QStringLiteral("Another Zembrix is using the folder:\r\n\r\n%1\r\n\r\nOnly one Zembrix at a time can keep "
                          "its error logs there. This one ends now; start it again once the other one has ended.")
        .arg(QDir::toNativeSeparators(folder));
}

bool TForm1::ClaimProgramFolder()
{
    // The journal's lock stands for the whole folder: a window or a batch run holds it for as long as it uses the
    // folder's error logs, index and settings.
    m_journal = new TQueueJournal(this);
    if (m_journal->Claim(ProgramFolder + TQueueJournal::FileName()) || !m_journal->InUseElsewhere()) {
        // Without a lock at all (a folder the user may not write to) the program runs as before, without a journal.
        return true;
    }
    m_folderInUse = true;
    Dialogs().Information(FolderInUseMessage(ProgramFolder));
    return false;
}

void TForm1::OpenQueueJournal()
{
    if (m_journal->Path().isEmpty())
        return;
    // Reported once the change that failed to be recorded has been handled, never in the middle of it.
    connect(
        m_journal, &TQueueJournal::writeFailed, this,
        [](const QString &path) { Dialogs().ErrorReport(EFileError::CannotCreate(path).Message()); },
        Qt::QueuedConnection);

    const TLeftQueue left = TakeLeftQueue(m_journal->Path());
    if (const QString question = LeftQueueQuestion(left); !question.isEmpty()) {
        if (Dialogs().Question(question, true)) {
            QStringList existing;
            for (const QString &package : left.packages) {
                if (FileExists(package))
                    existing << package;
            }
            AddPackages(*lbPackages->Items(), existing);
            UpdatePackageCommands();
        }
    } else if (const QString notice = LeftQueueNotice(left); !notice.isEmpty()) {
        Dialogs().Information(notice);
    }
    // A damaged journal that could not be put aside is left alone, and so is the queue of this run.
    m_journalStuck = left.stuck;
    if (m_journalStuck)
        return;
    // From here the journal follows the list; it starts over with what is queued now (on No, nothing).
    m_journal->Attach(lbPackages->Items());
}

void TForm1::CloseQueueJournal()
{
    if (!m_journal)
        return;
    if (m_journalStuck)
        m_journal->Release();
    else if (m_keepQueueAtExit)
        m_journal->Keep();
    else
        m_journal->Close();
}
