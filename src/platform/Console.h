#pragma once
#include <cstdio>

/// True when `stream` (stdout or stderr) is a terminal that a person watches, rather than a file or a pipe.
bool IsTerminal(std::FILE *stream);

/// The width of the terminal behind `stream` in characters, or `fallback` when it is not known.
int TerminalColumns(std::FILE *stream, int fallback = 80);
