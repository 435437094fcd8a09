#pragma once
#include "printrun/RunReport.h"

#include <QByteArray>
#include <QString>

// A run report as JUnit XML, the test report that CI systems read: one test case per package, a failed printing
// as a failure whose message is the first error line and whose text is the error log, stopped and not run
// packages as skipped. Counts add up: tests = printed + failures + skipped, errors = 0.
//
// A test case is named by the package's name in the report (its path relative to the PATH it was found under),
// with that name's folder as its class ("Book One/OEBPS" for "Book One/OEBPS/content.opf"; "zembrix" for a name
// without a folder, and for a package the report names only by its full path). So CI systems that follow test
// cases from run to run (by class and name) find a package again on another machine or in another workspace.
// Names are unique in a file: a name a package before it took already gets " (2)", " (3)", ...

/// How much of an error log a failure holds by default, in bytes of UTF-8: a thousand failures stay well under
/// the 30 MB a CI system may accept of one report.
inline constexpr qsizetype JUnitDefaultTextLimit = 16 * 1024;
/// The limits that the batch command takes: room for the note that says a log was cut, and no more than a CI
/// system would take of a whole report.
inline constexpr int JUnitMinimumTextLimit = 1024;
inline constexpr int JUnitMaximumTextLimit = 64 * 1024 * 1024;

/// The text of the error log at `path` for a failure: the whole log when it fits in `limit` bytes of UTF-8; else as
/// many whole lines of its beginning as fit (the start of its first line, cut between two characters, when even
/// that is longer), followed by a line saying that it was cut and where the whole log is. Only the beginning of the
/// log is read. Empty when the file cannot be read.
QString ErrorLogExcerpt(const QString &path, qsizetype limit = JUnitDefaultTextLimit);

/// `text` cut to at most `limit` bytes of UTF-8 between two characters (never inside a surrogate pair), with "..."
/// in place of what was cut.
QString CutToUtf8Bytes(const QString &text, qsizetype limit);

/// The report as JUnit XML (UTF-8), each failure's text at most `textLimit` bytes. Characters that XML cannot hold
/// (control characters of a compiler's log) are written as U+FFFD.
QByteArray JUnitReportXml(const TRunReport &report, qsizetype textLimit = JUnitDefaultTextLimit);

/// Writes JUnitReportXml to `path` as a whole new file that replaces the old one in one step (QSaveFile), so that a
/// reader, or a kill, finds the old file or the new one, never half of one.
bool WriteJUnitReport(const QString &path, const TRunReport &report, QString *error = nullptr,
    qsizetype textLimit = JUnitDefaultTextLimit);
