#pragma once
#include "printrun/CompilerProcess.h"

#include <QDateTime>
#include <QStringList>

// The error log Zembrix writes itself when the compiler gave no verdict of its own: it could not be started,
// it crashed, it was stopped by the time limit, or it ended without writing a new log. Laid out like the
// compiler's own logs (paragraphs separated by empty lines, the problem in a paragraph starting "ERROR: "), so
// the viewer highlights it the same way.

/// What was started for one package, for the header of such a log.
struct TFailureContext
{
    QString packagePath;
    QString commandLine; ///< the program and its arguments, as one line for people to read
    QDateTime started; ///< local time
};

/// The sentence after "ERROR: " for how the compiler ended without a new log (`emptyLog`: with a new log that
/// holds no line at all).
QString CompilerEndDescription(const TCompilerEnd &end, bool emptyLog = false);

/// The log's lines: the header paragraph (package, program, start time), the "ERROR: " paragraph, and, when
/// the compiler printed anything that could be captured, a last paragraph with the tail of that output.
QStringList ComposeFailureLog(const TFailureContext &context, const TCompilerEnd &end, bool emptyLog = false);
