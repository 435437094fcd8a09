#pragma once
#include <QString>
#include <QStringList>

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
