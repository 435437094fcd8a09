#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// Failures grouped by cause: eight hundred failed books are a list nobody reads, "412 books: E21018 image too
// large" is a task. A cause is a first error line with what varies from book to book masked: quoted text (a file
// or an id named in the message), paths and file names, and numbers (line and column, sizes, codes), so that the
// books that fail for one reason share one cause. Codes made of letters and digits ("E21018") are kept whole: they
// are the reason.

/// `firstError` with its varying parts masked: quoted text becomes "…" (in the quotes it had), a path or a file
/// name <path>, a number <n>; runs of blanks become one. The "ERROR: " marker is kept as it is.
QString MaskedCause(const QString &firstError);

/// One cause and the failures that have it.
struct TCauseGroup
{
    QString cause; ///< MaskedCause of their first error lines
    QList<int> members; ///< indexes into the list grouped, in its order
};

/// Groups the failures whose first error lines are `firstErrors` by cause: the largest group first, groups of one
/// size in the order of their causes' text.
QList<TCauseGroup> GroupByCause(const QStringList &firstErrors);
