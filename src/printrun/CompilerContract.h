#pragma once
#include <QString>
#include <QStringList>

// What passes between Zembrix and the external compiler: where it lives, how it is started, and
// how its log is found, read and judged. The compiler's folder ends in the native separator and
// names are appended to it; on a file system that minds letter case, each name is matched to the
// existing entry without regard to case, as the compiler's home system would.

/// The compiler as the command line spells it.
inline const QString CompilerExeName = QStringLiteral("quarVel.exe");
/// The compiler as the presence check spells it (the same file on the compiler's home system).
inline const QString CompilerCheckName = QStringLiteral("quarvel.exe");
/// The log the compiler writes for every package; its first line tells success.
inline const QString CompilerLogName = QStringLiteral("quarVel.log");
/// A second file the compiler leaves behind, deleted after every package that left a log.
inline const QString CompilerTextLogName = QStringLiteral("log.txt");
/// The first line of a log that reports success, exactly so.
inline const QString CompilerSuccessLine = QStringLiteral("[ERROR_NONE]");

/// True when "quarvel.exe" (in any letter case) exists as a file in `compilerFolder`.
bool CompilerExists(const QString &compilerFolder);

/// How one package is handed to the compiler.
struct TCompilerCommand
{
    QString program; ///< the compiler's full path, started directly (never through a shell)
    QStringList arguments; ///< exactly one: the package path, unchanged whatever its characters or length
    QStringList environment; ///< "NAME=value" entries added to the program's environment for this start
    QString displayLine; ///< the classic one-line form, folder + "quarVel.exe" + ' "' + path + '"'
};

/// The command that compiles `packagePath`. The program is the existing "quarVel.exe" of
/// `compilerFolder` (matched without regard to case), made absolute against the current directory
/// when the folder is relative, so that no search path can supply another program.
TCompilerCommand BuildCompilerCommand(const QString &compilerFolder, const QString &packagePath);

/// Full path of "quarVel.log" in `compilerFolder` (the existing spelling, if any).
QString CompilerLogPath(const QString &compilerFolder);
/// Full path of "log.txt" in `compilerFolder` (the existing spelling, if any).
QString CompilerTextLogPath(const QString &compilerFolder);

/// Reads the compiler's log at `path` into `lines` (split at CR, LF or CR LF; ignoring anything
/// after a NUL byte). Returns false, with `lines` empty, when there is no such entry. Throws
/// EFileError::CannotOpen when the entry exists but cannot be read (a folder, no permission).
bool ReadCompilerLog(const QString &path, QStringList &lines);

/// True when the log's first line is exactly "[ERROR_NONE]". A log with no line at all is a failure:
/// a compiler that wrote nothing has not reported success.
bool LogReportsSuccess(const QStringList &lines);

/// Deletes "log.txt" in `compilerFolder`; that it is missing or cannot be deleted is ignored.
void DeleteCompilerTextLog(const QString &compilerFolder);
