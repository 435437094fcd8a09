#include "logs/LogScanner.h"

#include "platform/TextScan.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZEMBRIX_SCAN_AVX2 1
#endif

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr char marker[] = "error: ";
constexpr int markerSize = 7;

char foldAsciiLetter(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool markerAt(const char *p)
{
    for (int i = 0; i < markerSize; ++i) {
        if (foldAsciiLetter(p[i]) != marker[i])
            return false;
    }
    return true;
}

/// Fills `out` with the masks of the blocks [p, p + 64 * blocks); with `search` also the marker's places, for which
/// six bytes past the last block are read.
using TMaskKernel = void (*)(const char *p, size_t blocks, bool search, TScanMasks *out);

void masksScalar(const char *p, size_t blocks, bool search, TScanMasks *out)
{
    for (size_t block = 0; block < blocks; ++block, p += 64) {
        TScanMasks masks;
        for (int i = 0; i < 64; ++i) {
            const char c = p[i];
            masks.crs |= (c == '\r' ? quint64(1) : 0) << i;
            masks.lfs |= (c == '\n' ? quint64(1) : 0) << i;
            masks.nuls |= (c == '\0' ? quint64(1) : 0) << i;
            if (search)
                masks.candidates |= (foldAsciiLetter(c) == 'e' && p[i + 5] == ':' && p[i + 6] == ' ' ? quint64(1) : 0)
                    << i;
        }
        out[block] = masks;
    }
}

#ifdef ZEMBRIX_TEXTSCAN_SSE2
void masksSse2(const char *p, size_t blocks, bool search, TScanMasks *out)
{
    for (size_t block = 0; block < blocks; ++block, p += 64) {
        TScanMasks masks;
        for (int k = 0; k < 4; ++k) {
            const char *q = p + 16 * k;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const auto mask = [k](__m128i hits) {
                return static_cast<quint64>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * k);
            };
            masks.crs |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
            masks.lfs |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
            masks.nuls |= mask(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
            if (search) {
                const __m128i e = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
                const __m128i colon
                    = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 5)), _mm_set1_epi8(':'));
                const __m128i blank
                    = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 6)), _mm_set1_epi8(' '));
                masks.candidates |= mask(_mm_and_si128(_mm_and_si128(e, colon), blank));
            }
        }
        out[block] = masks;
    }
}
#endif

#ifdef ZEMBRIX_SCAN_AVX2
// The same with 32 bytes at a time, on processors that have it: the scan of a gigabyte takes half the time.
__attribute__((target("avx2"))) void masksAvx2(const char *p, size_t blocks, bool search, TScanMasks *out)
{
    for (size_t block = 0; block < blocks; ++block, p += 64) {
        TScanMasks masks;
        for (int k = 0; k < 2; ++k) {
            const char *q = p + 32 * k;
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
            const int shift = 32 * k;
            masks.crs |= static_cast<quint64>(static_cast<unsigned>(
                             _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')))))
                << shift;
            masks.lfs |= static_cast<quint64>(static_cast<unsigned>(
                             _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')))))
                << shift;
            masks.nuls |= static_cast<quint64>(static_cast<unsigned>(
                              _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()))))
                << shift;
            if (search) {
                const __m256i e
                    = _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('e'));
                const __m256i colon = _mm256_cmpeq_epi8(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 5)), _mm256_set1_epi8(':'));
                const __m256i blank = _mm256_cmpeq_epi8(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 6)), _mm256_set1_epi8(' '));
                masks.candidates |= static_cast<quint64>(static_cast<unsigned>(
                                        _mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(e, colon), blank))))
                    << shift;
            }
        }
        out[block] = masks;
    }
}
#endif

} // namespace

bool ScanLogBlocks(const char *p, size_t blocks, bool search, TScanMasks *out, int width)
{
    switch (width) {
    case 1:
        masksScalar(p, blocks, search, out);
        return true;
#ifdef ZEMBRIX_TEXTSCAN_SSE2
    case 16:
        masksSse2(p, blocks, search, out);
        return true;
#endif
#ifdef ZEMBRIX_SCAN_AVX2
    case 32:
        if (!__builtin_cpu_supports("avx2"))
            return false;
        masksAvx2(p, blocks, search, out);
        return true;
#endif
    default:
        return false;
    }
}

namespace {

TMaskKernel maskKernel()
{
#ifdef ZEMBRIX_SCAN_AVX2
    static const TMaskKernel kernel = __builtin_cpu_supports("avx2") ? masksAvx2 : masksSse2;
    return kernel;
#elif defined(ZEMBRIX_TEXTSCAN_SSE2)
    return masksSse2;
#else
    return masksScalar;
#endif
}

} // namespace

bool TLogScanner::Feed(QByteArrayView bytes)
{
    if (m_ended || m_finished)
        return false;
    const char *const b = bytes.data();
    const char *end = b + bytes.size();
    const qint64 base = m_pos;
    // Room for the lines of a log of short lines, so that the list grows once or not at all.
    m_batch.starts.reserve(m_batch.starts.size() + static_cast<size_t>(bytes.size() / 32));
    if (m_marker < 0 && m_tailSize > 0)
        markerAcross(b, std::min(end, FindNul(b, std::min(end, b + (markerSize - 1)))), base);

    qint64 lineStart = m_lineStart;
    qint64 line = m_line;
    const char *p = b;
    if (m_pendingCr && p < end && *p != '\0') {
        m_pendingCr = false;
        if (*p == '\n') {
            ++p; // the LF of a CR LF whose CR ended the last bytes
            lineStart = base + 1;
        }
    }
    // Every line break in turn, a CR LF as one: kept in locals through the loop (a log of a gigabyte has tens of
    // millions of lines), stored back after it.
    std::vector<qint64> &starts = m_batch.starts;
    const auto onBreak = [&](const char *brk) ZEMBRIX_INLINE_LAMBDA {
        const qint64 at = base + (brk - b);
        starts.push_back(lineStart);
        const qint64 length = at - lineStart;
        if (length > LogPieceBytes) [[unlikely]]
            m_batch.longLines.emplace_back(starts.size() - 1, length);
        if (m_marker >= 0 && !m_settled) [[unlikely]] {
            m_line = line;
            m_lineStart = lineStart;
            followHighlight(at, length);
        }
        ++line;
        // Whether a LF follows a CR that ends these bytes shows only in the next ones (m_pendingCr).
        lineStart = at + (*brk == '\r' && brk + 1 < end && brk[1] == '\n' ? 2 : 1);
    };
    // One pass, 64 bytes at a time (maskKernel), then what is left one byte at a time: the line breaks, a NUL that
    // ends the text, and (until found) the places where the marker may stand, each of which is looked at whole. A
    // marker that runs past these bytes is found with the next ones (markerAcross).
    quint64 crBefore = 0; // 1 when the byte before the block is a CR
    const auto take = [&](const TScanMasks &block, const char *at, int count) ZEMBRIX_INLINE_LAMBDA {
        // A LF right after a CR is part of the CR's break, not a break of its own.
        quint64 breaks = block.crs | (block.lfs & ~((block.crs << 1) | crBefore));
        crBefore = block.crs >> 63;
        quint64 candidates = m_marker < 0 ? block.candidates : 0;
        if (block.nuls != 0) [[unlikely]] {
            // The text ends here.
            count = std::countr_zero(block.nuls);
            end = at + count;
            m_ended = true;
            const quint64 before = (quint64(1) << count) - 1;
            breaks &= before;
            candidates &= before;
        }
        while (candidates != 0) {
            const char *candidate = at + std::countr_zero(candidates);
            if (candidate + markerSize <= end && markerAt(candidate)) {
                m_marker = base + (candidate - b);
                break;
            }
            candidates &= candidates - 1;
        }
        while (breaks != 0) {
            onBreak(at + std::countr_zero(breaks));
            breaks &= breaks - 1;
        }
    };
    {
        const bool searching = m_marker < 0;
        const qsizetype reach = searching ? markerSize - 1 : 0;
        const size_t blocks = end - p > reach ? static_cast<size_t>((end - p - reach) / 64) : 0;
        m_masks.resize(blocks);
        maskKernel()(p, blocks, searching, m_masks.data());
        for (size_t block = 0; block < blocks && !m_ended; ++block, p += 64)
            take(m_masks[block], p, 64);
    }
    while (p < end && !m_ended) {
        const int count = end - p < 64 ? static_cast<int>(end - p) : 64;
        TScanMasks block;
        for (int i = 0; i < count; ++i) {
            const char c = p[i];
            block.crs |= (c == '\r' ? quint64(1) : 0) << i;
            block.lfs |= (c == '\n' ? quint64(1) : 0) << i;
            block.nuls |= (c == '\0' ? quint64(1) : 0) << i;
            if (p + i + markerSize <= end)
                block.candidates |= (foldAsciiLetter(c) == 'e' ? quint64(1) : 0) << i;
        }
        take(block, p, count);
        p += count;
    }
    m_lineStart = lineStart;
    m_line = line;
    if (end > b)
        m_pendingCr = end[-1] == '\r';
    if (m_marker < 0)
        keepTail(b, end);
    m_pos = base + (end - b);
    return !m_ended;
}

void TLogScanner::markerAcross(const char *first, const char *last, qint64 offset)
{
    char joined[2 * markerSize];
    std::copy(m_tail, m_tail + m_tailSize, joined);
    const qsizetype head = std::min<qsizetype>(markerSize - 1, last - first);
    std::copy(first, first + head, joined + m_tailSize);
    const char *end = joined + m_tailSize + head;
    for (const char *candidate = joined; candidate < joined + m_tailSize && candidate + markerSize <= end;
         ++candidate) {
        if (markerAt(candidate)) {
            m_marker = offset - m_tailSize + (candidate - joined);
            return;
        }
    }
}

void TLogScanner::keepTail(const char *first, const char *last)
{
    // The last bytes for the next piece: those of this piece, topped up from the tail when it is short.
    const qsizetype size = last - first;
    if (size >= markerSize - 1) {
        std::copy(last - (markerSize - 1), last, m_tail);
        m_tailSize = markerSize - 1;
        return;
    }
    const int keep = std::min<int>(m_tailSize, markerSize - 1 - static_cast<int>(size));
    std::memmove(m_tail, m_tail + (m_tailSize - keep), static_cast<size_t>(keep));
    std::copy(first, last, m_tail + keep);
    m_tailSize = keep + static_cast<int>(size);
}

void TLogScanner::followHighlight(qint64 end, qint64 length)
{
    if (m_markerLine < 0) {
        if (m_marker < end)
            m_markerLine = m_line;
    } else if (length == 0) {
        // An empty line after the marker's: the line before it ends in CR LF CR LF. The first such place ends the
        // marker's paragraph, the second the highlight.
        if (m_firstEmpty < 0)
            m_firstEmpty = m_line;
        else
            settle(m_line - 1);
    }
}

void TLogScanner::settle(qint64 endLine)
{
    m_settled = true;
    m_highlight = TLogHighlight { m_markerLine, m_marker, endLine };
    m_batch.highlight = m_highlight;
}

void TLogScanner::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_ended = true;
    if (m_pos > m_lineStart) {
        closeLine(m_pos);
        m_lineStart = m_pos;
    }
    if (m_markerLine >= 0 && !m_settled) {
        const qint64 last = m_line - 1;
        // The one empty line after the marker's paragraph ends the text: the second search finds that same place
        // again, so the highlight ends with the marker's paragraph. Otherwise it runs to the end of the text.
        settle(m_firstEmpty == last ? last - 1 : last);
    }
}

void TLogScanner::AddTo(TLogLineIndex &index)
{
    m_batch.scanned = m_pos;
    m_batch.nextStart = m_lineStart;
    m_batch.openStart = !m_finished && m_pos > m_lineStart ? m_lineStart : -1;
    m_batch.complete = m_finished;
    index.Add(m_batch);
    m_batch.starts.clear();
    m_batch.longLines.clear();
    m_batch.highlight.reset();
}
