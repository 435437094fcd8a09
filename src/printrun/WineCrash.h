#pragma once
#include "printrun/CompilerProcess.h"

// A Windows program that crashes under Wine does not end by a signal: Wine ends it with the exception code as
// its exit code, of which only the low 8 bits arrive (an access violation, 0xC0000005, arrives as 5), so that
// it looks like a program that ended with an exit code of its own choosing. What tells the crash is the line
// Wine prints before it ends the program, whatever WINEDEBUG says:
//   wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001574 (thread 0024), starting
//   debugger...

/// `end` as it is to be told for a Windows program run through Wine: an exit that Wine's output shows to be an
/// unhandled exception, whose code agrees with the exit code that arrived, becomes Crashed with that exception
/// code (`windowsException`); when Wine names the exception in words that give no code, `crashDetail` holds
/// them. Anything else is returned unchanged.
TCompilerEnd ReadWineEnd(const TCompilerEnd &end);
