#pragma once
#include <QString>

// The settings file: name=value lines beside the executable, holding the package folder ("Path"), the
// compiler folder ("quarVelPath"), the subfolder flag and the main window's bounds. The variables
// themselves live in support/SettingsVars.h.

/// ProgramFolder + "Zembrix.ini".
QString SettingsFilePath();

/// Replaces the file at `path` with the three settings lines, sorted. Everything else the file held,
/// the window bounds included, is gone afterwards (SaveFormPosition adds the bounds back). On failure
/// the old file is left as it was and EFileError::CannotCreate(path) is thrown.
void WriteSettingsFile(const QString &path);

/// Reads PackageFolder, CompilerFolder and IncludeSubfolders from the file at `path`. A folder that is
/// not an existing directory falls back to ProgramFolder; the flag is false only for the exact value
/// "False". Throws EFileError::CannotOpen(path), leaving the variables untouched, when it cannot read.
void ReadSettingsFile(const QString &path);
