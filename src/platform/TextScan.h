#pragma once
#include <QtGlobal>

#include <bit>

// Puts a lambda of a hot loop inline where the compiler would call it.
#if defined(__GNUC__)
#define ZEMBRIX_INLINE_LAMBDA __attribute__((always_inline))
#else
#define ZEMBRIX_INLINE_LAMBDA
#endif

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZEMBRIX_TEXTSCAN_SSE2 1
#endif

// The one loop every reader of a large text file runs: where does this line end, and is it plain ASCII. Done
// sixteen bytes at a time where the processor allows, since a log of a gigabyte holds tens of millions of lines.

/// The first byte in [first, last) that is a CR or a LF, or `last` when there is none. Sets `nonAscii` when a byte
/// before that place has its high bit set (and leaves it as it was otherwise).
const char *FindLineBreak(const char *first, const char *last, bool &nonAscii);

/// The end of the longest start of [first, last) that is whole lines of plain ASCII each ending in CR LF: just past
/// the last LF of it, or `first` when there is none. Such lines are copied as they stand, so a text made of them is
/// passed over sixteen bytes at a time instead of a line at a time.
const char *EndOfPlainLines(const char *first, const char *last);

/// The first NUL byte in [first, last), or `last`.
const char *FindNul(const char *first, const char *last);

/// True when no byte in [first, last) has its high bit set.
bool IsAscii(const char *first, const char *last);

/// True when the system's 8-bit encoding (what QString::fromLocal8Bit decodes) is UTF-8, as on Linux; Windows' is
/// an ANSI code page.
bool LocalEncodingIsUtf8();

/// Calls `onBreak(p)` for every CR and every LF in [first, last), in order (a CR LF gives two calls). For a pass over a
/// whole buffer of short lines: no call is made per line that does not end one.
template <typename F> void ForEachLineBreakByte(const char *first, const char *last, F &&onBreak)
{
    // One place calls `onBreak`, so that the compiler puts it inline.
    while (first < last) {
        const int count = last - first < 16 ? static_cast<int>(last - first) : 16;
        unsigned breaks = 0;
#ifdef ZEMBRIX_TEXTSCAN_SSE2
        if (count == 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first));
            breaks = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')))));
        } else
#endif
        {
            for (int i = 0; i < count; ++i) {
                if (first[i] == '\r' || first[i] == '\n')
                    breaks |= 1u << i;
            }
        }
        while (breaks != 0) {
            onBreak(first + std::countr_zero(breaks));
            breaks &= breaks - 1;
        }
        first += count;
    }
}
