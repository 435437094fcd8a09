#pragma once
#include <QString>

// The program's settings, shared by every unit for the whole run. ProgramFolder is the executable's
// folder; the others are read from and written to Zembrix.ini there. Folders the program itself sets
// end in the native separator, and file names are appended to them by plain concatenation.
inline QString ProgramFolder;
inline QString PackageFolder;    // key "Path"
inline QString CompilerFolder;   // key "quarVelPath"
inline bool IncludeSubfolders = true;
