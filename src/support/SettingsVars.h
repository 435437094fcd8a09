#pragma once
#include <QString>

// The program's settings, shared by every unit for the whole run. ProgramFolder is the executable's
// folder; the others are read from and written to Zembrix.ini there. Folders the program itself sets
// end in the native separator, and file names are appended to them by plain concatenation.
inline QString ProgramFolder;
inline QString PackageFolder;    // key "Path"
inline QString CompilerFolder;   // key "quarVelPath"
inline bool IncludeSubfolders = true;

// Optional settings: each is written to Zembrix.ini only when it differs from its default, so a user who never
// sets one keeps the plain seven-line file.
inline int CompilerTimeLimit = 0;       // key "CompilerTimeLimit": whole seconds per package, 0 = no limit
inline QString WineCommand;             // key "WineCommand": the Wine launcher to use, empty = "wine" on the path
inline int SimultaneousCompilers = 1;   // key "SimultaneousCompilers": compilers run side by side, at least 1
