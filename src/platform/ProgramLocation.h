#pragma once
#include <QString>

/// True when `executableFolder` is the binary folder of an installed tree: the install's data files for this
/// program lie beside it (the window's metainfo file, or the batch command's copyright file, under ../share).
bool RunsFromInstalledTree(const QString &executableFolder);

/// The program folder, home of Zembrix.ini and the error logs. A copy run from a folder of its own keeps them
/// beside the executable. An installed program, or one whose folder holds no Zembrix.ini and cannot be written
/// (a shared, read-only place), keeps them in `userDataFolder` instead, which is created when it is missing. The
/// result ends in the native separator.
QString ProgramFolderFor(const QString &executableFolder, const QString &userDataFolder);

/// ProgramFolderFor the running executable's folder and the user's data folder for this application.
QString LocateProgramFolder();
