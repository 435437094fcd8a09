#pragma once
#include "printrun/RunReport.h"

#include <QByteArray>
#include <QString>

// A run report as JUnit XML, the test report that CI systems read: one test case per package, a failed printing
// as a failure whose message is the first error line and whose text is the error log, stopped and not run
// packages as skipped. Counts add up: tests = printed + failures + skipped, errors = 0.

/// How much of an error log a failure holds, in bytes.
inline constexpr qsizetype JUnitLogLimit = 64 * 1024;

/// True when `errorLog`, as a report names it, is an error log (a name ending in ".err") directly in the folder
/// `logsFolder`: the only place a report's error log is looked for. A path elsewhere, or one that climbs out with
/// "..", is another file that the report has no business naming.
bool ErrorLogBelongsTo(const QString &errorLog, const QString &logsFolder);

/// The text of the error log at `path` for a failure: the whole log when it fits in `limit` bytes; else as many
/// whole lines of its beginning as fit, followed by a line saying that it was cut and where the whole log is. Only
/// what is kept is read. Empty when the file cannot be read or is no regular file (a link is not followed).
QString ErrorLogExcerpt(const QString &path, qsizetype limit = JUnitLogLimit);

/// The report as JUnit XML (UTF-8). A failure's text is its error log's excerpt when the log belongs to the report's
/// logs folder (ErrorLogBelongsTo), else empty. Characters that XML cannot hold (control characters of a compiler's
/// log) are written as U+FFFD.
QByteArray JUnitReportXml(const TRunReport &report);

/// Writes JUnitReportXml to `path` with ReplaceFile.
bool WriteJUnitReport(const QString &path, const TRunReport &report, QString *error = nullptr);
