#pragma once
#include <QString>
#include <QStringList>

/// Starts `program` with `arguments` as a new process, never through a shell, in the caller's
/// current directory and environment, and waits for it to end, without a time limit.
///
/// Returns the process's exit code, or 0 when it could not be started (nothing is reported; the two
/// cases are not told apart). A process that crashes gives a non-zero code: the system's exception
/// code on Windows, 128 + the signal number elsewhere (as a shell reports it).
///
/// While waiting, every event is handled (input, timers, repaints, events the program posts itself), so
/// the windows answer as they do at any other time; callers must be ready for handlers that run nested
/// in the wait. The call returns only when the process has ended, even if an event handled meanwhile
/// asks the application to quit.
///
/// `minimised` asks for the process's console window to be shown minimised and without focus; it
/// has an effect on Windows only, where the process gets a console window of its own.
quint32 RunAndWait(const QString &program, const QStringList &arguments, bool minimised);
