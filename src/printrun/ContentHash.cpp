/*
 * Puts xxHash's XXH3 behind Qt types: a hasher resets its state when made, takes pieces in order
 * and can be digested, while two free functions hash a whole buffer in one call.
 */
#include "printrun/ContentHash.h"

// The whole library from its header: nothing to link, which the Windows build, without a xxHash of its own, needs.
#define XXH_INLINE_ALL
#include <xxhash.h>

struct TContentHasher::TState
{
    XXH3_state_t state;
};

QByteArray THash128::Hex() const
{
    // The padding keeps both halves 16 digits wide, so FromHex can split at 16: a low half of 255
    // becomes fourteen zeros and "ff".
    return QByteArray::number(high, 16).rightJustified(16, '0') + QByteArray::number(low, 16).rightJustified(16, '0');
}

bool THash128::FromHex(const QByteArray &text, THash128 &hash)
{
    if (text.size() != 32)
        return false;
    // toULongLong alone would also take upper case, a sign or "0x". A text refused here leaves
    // `hash` untouched.
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    bool okHigh = false;
    bool okLow = false;
    hash.high = text.left(16).toULongLong(&okHigh, 16);
    hash.low = text.mid(16).toULongLong(&okLow, 16);
    return okHigh && okLow;
}

TContentHasher::TContentHasher()
    : m_state(std::make_unique<TState>())
{
    XXH3_128bits_reset(&m_state->state);
}

TContentHasher::~TContentHasher() = default;

void TContentHasher::Add(const char *data, qsizetype size)
{
    XXH3_128bits_update(&m_state->state, data, static_cast<size_t>(size));
}

void TContentHasher::AddField(const QByteArray &bytes)
{
    // The fields "ab", "c" are hashed as "2:ab1:c", but "a", "bc" as "1:a2:bc".
    const QByteArray length = QByteArray::number(bytes.size()) + ':';
    Add(length);
    Add(bytes);
}

THash128 TContentHasher::Result() const
{
    const XXH128_hash_t hash = XXH3_128bits_digest(&m_state->state);
    return THash128 { hash.low64, hash.high64 };
}

THash128 HashBytes(const QByteArray &bytes)
{
    const XXH128_hash_t hash = XXH3_128bits(bytes.constData(), static_cast<size_t>(bytes.size()));
    return THash128 { hash.low64, hash.high64 };
}

quint64 HashLine(const char *data, qsizetype size)
{
    return XXH3_64bits(data, static_cast<size_t>(size));
}
