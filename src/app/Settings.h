#pragma once
#include <QString>
#include <QStringList>

// The settings file: name=value lines beside the executable, holding the package folder ("Path"), the
// compiler folder ("quarVelPath"), the subfolder flag and the main window's bounds. The variables
// themselves live in support/SettingsVars.h.

/// ProgramFolder + "Zembrix.ini".
QString SettingsFilePath();

/// Replaces the file at `path` with the three settings lines, sorted, and the lines of the optional keys that are
/// set. Everything else the file held, the window bounds included, is gone afterwards (SaveFormPosition adds the
/// bounds back), except a line of a number key (CompilerTimeLimit, SimultaneousCompilers) whose value cannot be
/// read: while that setting is not written itself, its line stays as the user wrote it. On failure the old file is
/// left as it was and EFileError::CannotCreate(path) is thrown.
void WriteSettingsFile(const QString &path);

/// Reads PackageFolder, CompilerFolder and IncludeSubfolders from the file at `path`. A folder that is
/// not an existing directory falls back to ProgramFolder; the flag is false only for the exact value
/// "False". Throws EFileError::CannotOpen(path), leaving the variables untouched, when it cannot read.
/// The optional keys (CompilerTimeLimit, SimultaneousCompilers, WineCommand) take their defaults when absent or
/// unreadable. Returns what the user must be told: a WineCommand whose bytes are no text cannot be used, nor kept
/// as written (the file is written as text), so it is said once, and the next write leaves the line out.
QStringList ReadSettingsFile(const QString &path);
