#pragma once
#include <QString>
#include <QtGlobal>

#include <functional>

// Why a compiler could not start, in words a user can act on. QProcess gives the system's own sentence where the
// system has one (Windows' sometimes with a "%1" in place of the program), and a bare "Unknown error 0x…" where
// it has none in its language: such a code becomes a sentence here.

/// The text of a Windows error code, as the system gives it (the platform's WindowsErrorText).
using TSystemErrorText = std::function<QString(quint32 code)>;

/// `errorString` of a QProcess that failed to start `program`, told plainly: QProcess's own opening ("Process
/// failed to start: ") left out, a "%1" replaced by the program's path, and an unknown Windows error code replaced
/// by a plain sentence for the common causes (PlainStartError), else by `systemText`'s sentence for it (which looks
/// further than QProcess does), else by a sentence that names the code.
QString StartFailureText(const QString &errorString, const QString &program, const TSystemErrorText &systemText);
/// The same, with the system's own sentences.
QString StartFailureText(const QString &errorString, const QString &program);

/// A plain sentence for a Windows error code that a program's start commonly fails with (not a Windows program for
/// this machine, a library missing, ...), or an empty string. `program`, when it can be read, tells a Windows
/// program for another processor from a file that is no program at all.
QString PlainStartError(quint32 code, const QString &program = QString());

/// For a Windows program's exit status that the system's loader gives when the program cannot start (a library
/// missing or of the wrong version or kind), the plain reason; an empty string for any other status.
QString PlainLoaderFailure(quint32 status);
