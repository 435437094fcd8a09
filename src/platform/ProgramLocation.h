#pragma once
#include <QString>

/// The file that only an installed tree holds, relative to the executable's folder: on Linux the install's
/// metainfo file (under ../share), on Windows the uninstaller that the installer puts beside the program.
QString InstalledTreeMarker();

/// True when `executableFolder` is the binary folder of an installed tree: it has the InstalledTreeMarker, or (on
/// Linux) the batch command's copyright file under ../share, which an install of the batch command alone brings.
bool RunsFromInstalledTree(const QString &executableFolder);

/// The program folder, home of Zembrix.ini and the error logs. A copy run from a folder of its own keeps them
/// beside the executable. An installed program, or one whose folder holds no Zembrix.ini and cannot be written
/// (a shared, read-only place), keeps them in `userDataFolder` instead, which is created when it is missing. The
/// result ends in the native separator.
QString ProgramFolderFor(const QString &executableFolder, const QString &userDataFolder);

/// ProgramFolderFor the running executable's folder and the user's data folder for this application (Linux:
/// ~/.local/share/Zembrix; Windows: the local AppData folder, %LOCALAPPDATA%\Zembrix, since error logs can be
/// many and large, and a roaming profile would copy them at every log-on).
QString LocateProgramFolder();
