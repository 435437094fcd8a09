#pragma once
#include <QString>

// The stand-in compiler built with the project, for tests that run it as a real process.

/// The built stand-in's path, from the environment variable ZEMBRIX_STANDIN (empty when unset).
QString StandinPath();

/// Copies the stand-in into `folder` (which must exist) under `name`, executable, replacing an
/// earlier copy. Its logs then appear in `folder`. Returns the copy's full path, or an empty
/// string when the stand-in is unknown or cannot be copied.
QString InstallStandin(const QString &folder, const QString &name = QStringLiteral("quarvel.exe"));
