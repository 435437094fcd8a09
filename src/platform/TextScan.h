#pragma once
#include <QtGlobal>

// The one loop every reader of a large text file runs: where does this line end, and is it plain ASCII. Done
// sixteen bytes at a time where the processor allows, since a log of a gigabyte holds tens of millions of lines.

/// The first byte in [first, last) that is a CR or a LF, or `last` when there is none. Sets `nonAscii` when a byte
/// before that place has its high bit set (and leaves it as it was otherwise).
const char *FindLineBreak(const char *first, const char *last, bool &nonAscii);

/// The first NUL byte in [first, last), or `last`.
const char *FindNul(const char *first, const char *last);

/// True when no byte in [first, last) has its high bit set.
bool IsAscii(const char *first, const char *last);
