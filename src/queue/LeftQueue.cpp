/*
 * Takes over the queue journal an earlier run left behind and words what the user is told about
 * it. TakeLeftQueue reads the journal and moves a damaged one out of the way; its result then goes
 * to LeftQueueQuestion and LeftQueueNotice, at most one of which returns text: the question when
 * packages were read, the notice when none were but the journal is damaged.
 */
#include "queue/LeftQueue.h"

#include "queue/QueueJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

/// Moves the journal to the first free ".damaged" name beside it; the new path, or empty when it cannot be moved.
QString putAside(const QString &journalPath)
{
    // The names tried are .damaged, .damaged-2 and so on up to .damaged-999. The symlink test
    // catches a dangling link, which exists() reports as absent.
    for (int number = 1; number < 1000; ++number) {
        const QString aside
            = journalPath + QStringLiteral(".damaged") + (number == 1 ? QString() : QStringLiteral("-%1").arg(number));
        // A rename never replaces an existing file here: an older damaged journal keeps its name.
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        // A failed rename ends the search; the empty result makes the caller mark the queue as
        // stuck.
        return QFile::rename(journalPath, aside) ? aside : QString();
    }
    return {};
}

QString damageText(const TLeftQueue &left)
{
    QString text = left.unreadable
        ? QStringLiteral("The saved queue could not be read.")
        : (left.unreadRecords == 1 ? QStringLiteral("1 saved package could not be read.")
                                   : QStringLiteral("%1 saved packages could not be read.").arg(left.unreadRecords));
    if (!left.keptAs.isEmpty())
        text += QStringLiteral(" The damaged journal was kept as %1.").arg(QDir::toNativeSeparators(left.keptAs));
    else if (left.stuck)
        text += QStringLiteral(" The damaged journal stays as it is; this run keeps no journal of its queue.");
    return text;
}

} // namespace

TLeftQueue TakeLeftQueue(const QString &journalPath)
{
    const TQueueJournal::TContents contents = TQueueJournal::Read(journalPath);
    TLeftQueue left;
    left.packages = contents.packages;
    left.unreadRecords = contents.skipped;
    left.unreadable = contents.unreadable;
    left.why = contents.why;
    left.keptAtExit = contents.keptAtExit;
    if (left.Damaged()) {
        // Moved only after Read has taken what it could, so the packages that were readable can
        // still be offered.
        left.keptAs = putAside(journalPath);
        left.stuck = left.keptAs.isEmpty();
    }
    return left;
}

QString LeftQueueQuestion(const TLeftQueue &left)
{
    if (left.packages.isEmpty())
        return {};
    QString question = left.keptAtExit
        ? QStringLiteral("Zembrix was closed during a print run. Queue the %1 packages that were still waiting again?")
        : QStringLiteral("Zembrix did not close normally. Queue the %1 packages that were waiting again?");
    question = question.arg(left.packages.size());
    if (left.Damaged())
        question += QStringLiteral("\r\n\r\n") + damageText(left);
    return question;
}

QString LeftQueueNotice(const TLeftQueue &left)
{
    if (!left.packages.isEmpty() || !left.Damaged())
        return {};
    return QStringLiteral("Zembrix did not close normally, and the packages that were waiting cannot be queued "
                          "again.\r\n\r\n")
        + damageText(left);
}
