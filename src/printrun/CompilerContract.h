#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/SettingsVars.h"

#include <optional>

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

/// A compiler built for this system, found beside "quarvel.exe" on systems other than Windows.
inline const QString CompilerNativeName = QStringLiteral("quarvel");

/// True when the compiler exists in `compilerFolder`: "quarvel.exe" (in any letter case) as a file, or,
/// on systems other than Windows, an executable file "quarvel" (in any letter case).
bool CompilerExists(const QString &compilerFolder);

/// How the compiler is started.
enum class TCompilerKind
{
    Direct, ///< the compiler file itself is the program
    Wine, ///< a Windows program on another system: Wine is the program, the compiler its first argument
};

/// How one package is handed to the compiler.
struct TCompilerCommand
{
    QString program; ///< the program to start by full path, directly (never through a shell)
    QStringList arguments; ///< the package path, unchanged whatever its characters or length; through
                           ///< Wine preceded by the compiler's full path
    QString displayLine; ///< the classic one-line form, folder + "quarVel.exe" + ' "' + path + '"'
    TCompilerKind kind = TCompilerKind::Direct;
    QString compiler; ///< the compiler file's full path (the program itself when Direct)
    quint16 machine = 0; ///< the Windows program's machine field (0 when Direct)
    QStringList environment; ///< NAME=VALUE entries set on top of the program's own environment
    QStringList removedEnvironment; ///< names taken out of the program's own environment
};

/// The command that compiles `packagePath`. The compiler is the existing "quarVel.exe" of
/// `compilerFolder` (matched without regard to case), or on systems other than Windows an executable
/// "quarvel" there, which wins when both exist; its path is made absolute against the current directory
/// when the folder is relative, so that no search path can supply another program. A Windows program
/// (told by its content, not its name) is started through Wine on other systems: the launcher named by
/// `wineCommand` (the WineCommand setting) or "wine" from the search path.
TCompilerCommand BuildCompilerCommand(
    const QString &compilerFolder, const QString &packagePath, const QString &wineCommand = WineCommand);

/// The environment to start `command` in: the program's own, changed as the command says.
QProcessEnvironment CompilerProcessEnvironment(const TCompilerCommand &command);

/// Checks made before a run's first package, without starting anything: nothing when `compilerFolder`'s
/// compiler can be started here, else the message that refuses the run (a Windows program and no Wine,
/// or a compiler path Wine cannot pass on).
std::optional<QString> PrepareCompilerRun(const QString &compilerFolder, const QString &wineCommand = WineCommand);

/// Nothing when `command` can hand `packagePath` to the compiler unchanged, else the reason it cannot: one
/// line starting "ERROR: ", the paragraph an error log gives it. A package that is a pipe, a socket or a device
/// is never handed over; otherwise only a Windows program through Wine has such limits.
std::optional<QString> PathProblemForCompiler(const TCompilerCommand &command, const QString &packagePath);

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
