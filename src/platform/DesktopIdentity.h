#pragma once
#include <QString>

/// The application's id on the desktop (reverse-DNS): the name of its desktop entry, its icon and its
/// metainfo file, as the install lays them down.
QString DesktopAppId();

/// Where the install puts its data files (share/), relative to the folder that holds the installed executable.
QString DataFolderFromBinary();
