#pragma once
#include <QString>

// The stand-in compiler built with the project, for tests that run it as a real process.

/// The built stand-in's path, from the environment variable ZEMBRIX_STANDIN (empty when unset).
QString StandinPath();

/// Copies the stand-in into `folder` (which must exist) under `name`, executable, replacing an
/// earlier copy. Its logs then appear in `folder`. Returns the copy's full path, or an empty
/// string when the stand-in is unknown or cannot be copied.
QString InstallStandin(const QString &folder, const QString &name = QStringLiteral("quarvel.exe"));

/// `text` (a path the stand-in was given) as it reads in the stand-in's log once read as Zembrix reads compiler
/// logs, in the system's 8-bit encoding. The stand-in writes it in that encoding, or in UTF-8 where that cannot
/// spell it (a Windows code page and letters outside it); on Linux both are UTF-8 and the text is unchanged.
QString StandinLogText(const QString &text);
