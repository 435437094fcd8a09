#pragma once
#include "app/Settings.h"
#include "cli/Options.h"
#include "printrun/EngineConfig.h"

#include <QString>

/// The defaults of the batch command: the program folder, found as the window finds it, and the settings read from
/// its Zembrix.ini (or from --settings).
struct TCliSettings
{
    QString programFolder; ///< ends in the native separator
    TSettingsValues values;
};

/// Finds the program folder and reads the settings: the --settings file when given (an error when it cannot be
/// read), else the program folder's Zembrix.ini when there is one, else the defaults. Nothing is written. Returns what
/// is wrong (a usage error naming the option), or an empty string.
QString LoadCliSettings(const TCliOptions &options, TCliSettings &settings);

/// The engine's configuration for a run: each option given, else its setting.
TEngineConfig EngineConfigFor(const TCliOptions &options, const TCliSettings &settings);

/// A path from the command line as the engine takes it: made absolute against the current directory, "." and ".."
/// resolved, in native form.
QString CommandLinePath(const QString &path);
/// A folder from the command line: as CommandLinePath, ending in the native separator.
QString CommandLineFolder(const QString &folder);
