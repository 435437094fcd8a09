#pragma once
#include <QString>
#include <QStringList>

/// The queue an earlier run left in its journal, as the next start takes it up.
struct TLeftQueue
{
    QStringList packages; ///< the packages that were waiting, in the order first added
    int unreadRecords = 0; ///< saved records (one package added or removed each) that could not be read
    bool unreadable = false; ///< the journal could not be read at all: whatever it held is unknown
    QString why; ///< why it could not be read, phrased to follow "it" (empty when unknown)
    bool keptAtExit = false; ///< an exit during a print run kept the packages on purpose
    /// Where a damaged journal was put aside, or empty when there was none to put aside.
    QString keptAs;
    /// A damaged journal that could not be put aside: it must stay where it is, untouched.
    bool stuck = false;

    /// True when the journal held something that could not be read.
    bool Damaged() const { return unreadable || unreadRecords > 0; }
};

/// Reads the journal at `journalPath`, which the caller has claimed. A journal that could not be read in full is
/// put aside under the first free name of "<journal>.damaged", "<journal>.damaged-2", ... (nothing of it is lost to
/// the journal that replaces it), unless it cannot be moved, which `stuck` tells.
TLeftQueue TakeLeftQueue(const QString &journalPath);

/// What the next start says of a left queue: the question whether to queue `packages` again, with what could not
/// be read. Empty when there is nothing to ask (no package left).
QString LeftQueueQuestion(const TLeftQueue &left);
/// The notice for a damaged journal of which no package could be read; empty when there is nothing to say.
QString LeftQueueNotice(const TLeftQueue &left);
