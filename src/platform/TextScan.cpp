#include "platform/TextScan.h"

#include <QString>

#include <cstring>
#include <utility>

const char *FindLineBreak(const char *first, const char *last, bool &nonAscii)
{
#ifdef ZEMBRIX_TEXTSCAN_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    unsigned high = 0;
    while (last - first >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first));
        const auto breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
        const auto blockHigh = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (breaks != 0) {
            const int at = std::countr_zero(breaks);
            // Only the bytes before the break belong to this line.
            high |= blockHigh & ((1u << at) - 1u);
            if (high != 0)
                nonAscii = true;
            return first + at;
        }
        high |= blockHigh;
        first += 16;
    }
    if (high != 0)
        nonAscii = true;
#endif
    for (; first != last; ++first) {
        const char c = *first;
        if (c == '\r' || c == '\n')
            return first;
        if (static_cast<unsigned char>(c) >= 0x80)
            nonAscii = true;
    }
    return last;
}

#ifdef ZEMBRIX_TEXTSCAN_SSE2
namespace {

/// The last LF in [first, last), or null.
const char *lastLf(const char *first, const char *last)
{
    const __m128i lf = _mm_set1_epi8('\n');
    while (last - first >= 16) {
        last -= 16;
        const auto lfs = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(last)), lf)));
        if (lfs != 0)
            return last + std::bit_width(lfs) - 1;
    }
    while (last != first) {
        if (*--last == '\n')
            return last;
    }
    return nullptr;
}

} // namespace
#endif

const char *EndOfPlainLines(const char *first, const char *last)
{
    const char *end = first;
    const char *at = first;
    // A CR ended the bytes looked at so far: its LF must come next.
    bool owesLf = false;
#ifdef ZEMBRIX_TEXTSCAN_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // Each LF right after a CR and nowhere else: a lone CR shows where its LF is missing, a lone LF where it stands.
    const auto wrongIn = [&](const char *block) ZEMBRIX_INLINE_LAMBDA {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        const unsigned lfsWanted = ((crs << 1) | (owesLf ? 1u : 0u)) & 0xFFFFu;
        owesLf = (crs & 0x8000u) != 0;
        return std::pair { lfs, (lfs ^ lfsWanted) | static_cast<unsigned>(_mm_movemask_epi8(bytes)) };
    };
    while (last - at >= 16) {
        // After the first block, groups of 64 bytes of plain lines pass with one test each: every byte that is a LF
        // against every byte before it that is a CR, and the high bits; where the lines end is found afterwards.
        if (at != first && last - at >= 64) {
            const char *const groups = at;
            while (last - at >= 64) {
                __m128i any = _mm_setzero_si128();
                for (int i = 0; i < 64; i += 16) {
                    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i));
                    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i - 1));
                    any = _mm_or_si128(
                        any, _mm_or_si128(_mm_xor_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(before, cr)), bytes));
                }
                if (_mm_movemask_epi8(any) != 0)
                    break;
                at += 64;
            }
            if (at != groups) {
                if (const char *found = lastLf(groups, at))
                    end = found + 1;
                owesLf = at[-1] == '\r';
                if (last - at < 16)
                    break;
            }
        }
        const auto [lfs, wrong] = wrongIn(at);
        if (wrong != 0) {
            const unsigned before = lfs & ((1u << std::countr_zero(wrong)) - 1u);
            return before != 0 ? at + std::bit_width(before) : end;
        }
        if (lfs != 0)
            end = at + std::bit_width(lfs);
        at += 16;
    }
#endif
    for (; at != last; ++at) {
        const char c = *at;
        if (owesLf) {
            if (c != '\n')
                return end;
            owesLf = false;
            end = at + 1;
        } else if (c == '\r') {
            owesLf = true;
        } else if (c == '\n' || static_cast<unsigned char>(c) >= 0x80) {
            return end;
        }
    }
    return end;
}

const char *FindNul(const char *first, const char *last)
{
    const void *found = std::memchr(first, 0, static_cast<size_t>(last - first));
    return found ? static_cast<const char *>(found) : last;
}

bool IsAscii(const char *first, const char *last)
{
#ifdef ZEMBRIX_TEXTSCAN_SSE2
    __m128i any = _mm_setzero_si128();
    while (last - first >= 16) {
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(first)));
        first += 16;
    }
    if (_mm_movemask_epi8(any) != 0)
        return false;
#endif
    for (; first != last; ++first) {
        if (static_cast<unsigned char>(*first) >= 0x80)
            return false;
    }
    return true;
}

bool LocalEncodingIsUtf8()
{
    // Told by what it does: the system converter does not name the encoding behind it.
    static const bool utf8 = QString::fromLocal8Bit("\xE2\x82\xAC") == QString(QChar(0x20AC));
    return utf8;
}
