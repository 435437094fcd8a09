#pragma once
#include <QString>

/// Everything the engine needs to know for a print run, gathered by a front end (the window from its settings and
/// Options, the batch command from its options and Zembrix.ini) and handed over as a value: the engine reads no
/// settings of its own.
struct TEngineConfig
{
    QString compilerFolder; ///< the folder holding the compiler, ending in the native separator
    QString logsFolder; ///< where error logs and their index are written, ending in the native separator
    int compilers = 1; ///< compilers run side by side (at least 1)
    int timeLimitSeconds = 0; ///< per package; 0 = none
    QString wineCommand; ///< the Wine launcher for a Windows compiler; empty = "wine" from the search path
    QString cacheFolder; ///< where the mirrors of the compiler folder are kept when several compilers run
    /// A failure whose error log cannot be written is a failed package with the reason, and the run goes on (the
    /// batch command, where nobody can mend the folder meanwhile); otherwise the run stops there and keeps the
    /// package queued (the window, whose user is told and can publish again).
    bool failWithoutLog = false;
};
