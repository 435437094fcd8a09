#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>

/// True when the process `pid` is gone, or only a zombie waiting for its parent to collect it.
bool ProcessGone(qint64 pid);

/// The processes that are running (not zombies) and whose command line holds `text` (Linux: read from /proc;
/// elsewhere none).
QList<qint64> ProcessesNaming(const QString &text);
