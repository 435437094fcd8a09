// zembrix-cli forget: the input ledger of a logs folder forgets packages (or all of them), so that the next
// publish --changed compiles them again.
#include "cli/CliConfig.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "platform/FileSystem.h"
#include "platform/ProgramLocation.h"
#include "printrun/InputLedger.h"
#include "queue/QueueJournal.h"

// Holds the lock from before the ledger is looked for until its write has ended, and each return
// in between releases it first. A return added there has to do the same.
int RunForgetCommand(const TCliOptions &options)
{
    const QString logs = options.logsFolder.isEmpty() ? IncludeTrailingPathDelimiter(LocateProgramFolder())
                                                      : CommandLineFolder(options.logsFolder);
    if (!DirectoryExists(logs)) {
        PrintMessage(QStringLiteral("--logs: no such folder: %1").arg(options.logsFolder));
        return ExitStatus::BadUsage;
    }
    // The folder's lock, as a run takes it: a run going on there keeps its ledger to itself.
    TQueueJournal lock;
    if (!lock.Claim(logs + TQueueJournal::FileName())) {
        PrintMessage(QStringLiteral("the logs folder %1 is in use by another run of Zembrix (its window or "
                                    "zembrix-cli); wait until it has ended")
                         .arg(logs));
        return ExitStatus::CannotStart;
    }
    const QString path = logs + TInputLedger::FileName();
    // Looked for before Open, so a folder without a ledger gets its own message. Having nothing to
    // forget counts as success.
    if (!FileExists(path)) {
        lock.Release();
        PrintMessage(QStringLiteral("%1 has no input ledger: nothing to forget").arg(logs));
        return ExitStatus::AllPrinted;
    }
    TInputLedger ledger;
    QString error;
    if (!ledger.Open(path, &error)) {
        lock.Release();
        PrintMessage(error);
        return ExitStatus::CannotStart;
    }
    // Damage does not stop the command: Open has succeeded and kept the damaged file aside, and
    // what follows works on the ledger as it is now open.
    if (!ledger.Damage().isEmpty())
        PrintMessage(QStringLiteral("the input ledger %1 was damaged (%2); it was kept as %3")
                         .arg(path, ledger.Damage(), ledger.KeptAs()));
    bool written = true;
    if (options.paths.isEmpty()) {
        // Taken before the records go, since the message tells how many there were.
        const qsizetype count = ledger.Count();
        written = ledger.ForgetAll(&error);
        if (written)
            PrintMessage(QStringLiteral("forgot all %1 packages of %2").arg(count).arg(path));
    } else {
        QStringList packages;
        QStringList unknown;
        for (const QString &given : options.paths) {
            // The lookup needs the absolute path: with /books/x as the current directory, ../a.opf
            // is looked up as /books/a.opf. A path the ledger does not hold goes into the other
            // list and is only reported, so a mistyped one does not keep the rest from being
            // forgotten.
            const QString package = CommandLinePath(given);
            (ledger.Find(package) ? packages : unknown) << package;
        }
        written = ledger.Forget(packages, &error);
        // The packages not found are named only after a successful write. If none was found, the
        // count in the message is 0 and the status is still success.
        if (written) {
            for (const QString &package : std::as_const(unknown))
                PrintMessage(QStringLiteral("%1 is not in the ledger").arg(package));
            PrintMessage(QStringLiteral("forgot %1 packages of %2").arg(packages.size()).arg(path));
        }
    }
    // Both branches meet here, so the lock is given back whether the write succeeded or failed,
    // and the error is printed afterwards.
    lock.Release();
    if (!written) {
        PrintMessage(error);
        return ExitStatus::CannotStart;
    }
    return ExitStatus::AllPrinted;
}
