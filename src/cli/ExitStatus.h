#pragma once

/// The batch command's exit statuses, as scripts and CI systems read them.
namespace ExitStatus {
inline constexpr int AllPrinted = 0; ///< every package printed (or the command did what it was asked)
inline constexpr int SomeFailed = 1; ///< at least one failed printing
inline constexpr int BadUsage = 2; ///< an unknown option, a bad value, a path that is not there
inline constexpr int CannotStart = 3; ///< no compiler, Wine missing or refusing, a logs folder that cannot be used
/// the PATHs given hold no package file at all (a wrong mount, a typo); --allow-empty makes that a success
inline constexpr int NothingFound = 4;
inline constexpr int Interrupted = 130; ///< Ctrl+C or SIGTERM
} // namespace ExitStatus
