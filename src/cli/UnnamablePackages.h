#pragma once
#include "printrun/RunReport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Package files whose names (or whose folders' names) are no text in the system's encoding: Qt reads such a name
// with replacement characters, so no path the program can make names the file, and no compiler can be handed it.
// The batch command counts each one as failed, with an error log that says why, rather than pass over it.

/// The paths (bytes) sorted, each once.
QList<QByteArray> SortedUnnamable(QList<QByteArray> paths);

/// The message for one such package file, naming it with its undecodable bytes as \xHH.
QString UnnamableNotice(const QByteArray &path);

/// Keeps an error log for each of `paths` in the logs folder `logs` (under the entry its escaped name gives, see
/// EscapedName) and returns their records as failed, in the order given. A log that cannot be written leaves its
/// record without one, the reason its first error; its message goes to `problems`.
QList<TReportPackage> KeepUnnamableFailures(const QList<QByteArray> &paths, const QString &logs, QStringList &problems);
