#pragma once
#include <QtGlobal>

/// True when the process `pid` is gone, or only a zombie waiting for its parent to collect it.
bool ProcessGone(qint64 pid);
