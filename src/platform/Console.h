#pragma once
#include <cstdio>

/// True when `stream` (stdout or stderr) is a terminal that a person watches, rather than a file or a pipe.
bool IsTerminal(std::FILE *stream);

/// The width of the terminal behind `stream` in characters, or `fallback` when it is not known.
int TerminalColumns(std::FILE *stream, int fallback = 80);

/// Gives each of the standard streams (input, output, error) that the process was started without an open file that
/// refuses its use (the null device, opened the other way round), so that a file the program opens later never
/// takes its number: output meant for a closed stream would otherwise land in that file. Writing to such a stream
/// then fails, as it would have, and is reported. Does nothing on Windows.
void ReserveStandardStreams();
