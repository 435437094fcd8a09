#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Error log files: one "<entry>.err" per failed package in the program folder. The file system is the store;
// the main window's list holds only the entries.

/// The list entry of an error log file name: the name without the ".err" that ends it, in any letter case
/// (Book.ERR gives Book, my.errata.err gives my.errata). A name without that ending is returned whole.
QString ErrorLogEntry(const QString &fileName);

/// The entries of every error log file in `folder`, in the order the search finds them, duplicates kept.
/// Makes `folder` the current directory, as every file search does.
QStringList FindErrorLogs(const QString &folder);

/// The path of the error log file that `entry` stands for: `folder` + entry + ".err", spelled as the file on
/// disk is when only the letter case differs (a file system that tells case apart still finds Book.ERR for
/// Book). When no such file exists, the path as built. Costs the same however many error logs the folder holds
/// (ErrorLogNames keeps their names).
QString ErrorLogPath(const QString &folder, const QString &entry);

/// Deletes the error log file of `entry` for good. Returns the file's path when it is still on disk afterwards
/// (a folder the user may not write to, a file the system holds), and an empty string when no such file is
/// left: deleted now, or gone already (a folder standing in its place is no error log and counts as gone).
QString DeleteErrorLog(const QString &folder, const QString &entry);

/// The error report for error log files that could not be deleted: one line "Cannot delete file <path>" for
/// each, in the order given, separated by CR LF.
QString CannotDeleteReport(const QStringList &paths);

/// The text of the error log file at `path` as the viewer takes it: the file split into lines at CR LF, lone CR
/// or lone LF (a final break adds no empty line, a NUL ends the text), each line followed by CR LF.
/// Throws EFileError::CannotOpen(path) when the file cannot be read.
QString ReadErrorLogText(const QString &path);

/// The viewer's text box takes error logs up to this size (in bytes, as the file holds them) whose lines are all at
/// most ErrorLogBoxLineBytes long; the large view takes the others. The box reads and lays out the whole text before
/// it shows anything, and holds it several times over: measured, some 0.3 s and 54 MB for a log of 4 MB, 1 s and 121 MB
/// for 10 MB, growing with the size (17 s and 1.85 GB for 200 MB), where the large view shows its first screen in
/// hundredths of a second whatever the size. A single line costs the box time that grows faster than its length: 4 s
/// for a line of 1 MB, 13 s for one of 256 KB without blanks.
inline constexpr qint64 ErrorLogBoxBytes = 4 << 20;
inline constexpr qint64 ErrorLogBoxLineBytes = 8 * 1024;

/// The text of an error log's bytes as the viewer's box takes it (as ReadErrorLogText gives it).
QString ErrorLogText(const QByteArray &bytes);

/// The error log file at `path` for the viewer's text box: its text as ReadErrorLogText gives it, or nothing when the
/// file is larger than ErrorLogBoxBytes or holds a line longer than ErrorLogBoxLineBytes (before its first NUL). A
/// file too large is not read at all. Throws EFileError::CannotOpen(path) when the file cannot be read.
std::optional<QString> ReadErrorLogForBox(const QString &path);
