#pragma once
#include <QtGlobal>

// The compilers end with Zembrix, however Zembrix ends. A compiler runs in a process group of its own, and a
// parent-death signal would reach only the compiler itself, not what it started. So a watchdog, a tiny shell
// process started once per Zembrix process, is told the groups of the compilers running; it reads from a socket
// whose other end only Zembrix holds. When Zembrix ends, for whatever reason (SIGKILL included), the system
// closes that end, and the watchdog asks every group still held to end and kills it a second later. The watchdog
// is in a group of its own and ignores the signals a terminal or a stop of Zembrix's own group sends, so that it
// outlives Zembrix long enough to do that. Only on systems other than Windows, where a job object does the same.
//
// One watchdog serves the whole process, whichever front end and however many compiler processes: it stands for
// the process's own end, which is one.

/// Tells the watchdog (started on first use) that process group `group` is a compiler's. Safe from any thread.
void WatchdogHold(qint64 group);

/// Tells the watchdog that `group` has ended and is no longer to be stopped.
void WatchdogRelease(qint64 group);
