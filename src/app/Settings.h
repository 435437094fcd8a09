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

/// The values of a settings file, for a front end that keeps them to itself (the batch command).
struct TSettingsValues
{
    QString packageFolder; ///< "Path"
    QString compilerFolder; ///< "quarVelPath"
    bool includeSubfolders = true;
    int compilerTimeLimit = 0;
    QString wineCommand;
    int simultaneousCompilers = 1;
};

/// Reads the file at `path` as ReadSettingsFile does, into values: a folder that is not an existing directory falls
/// back to `programFolder`. Throws EFileError::CannotOpen(path) when it cannot read.
TSettingsValues ReadSettingsValues(const QString &path, const QString &programFolder);

/// Reads PackageFolder, CompilerFolder and IncludeSubfolders from the file at `path`. A folder that is
/// not an existing directory falls back to ProgramFolder; the flag is false only for the exact value
/// "False". Throws EFileError::CannotOpen(path), leaving the variables untouched, when it cannot read.
void ReadSettingsFile(const QString &path);
