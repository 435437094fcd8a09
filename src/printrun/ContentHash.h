#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

// Content hashes of the inputs of a package: XXH3 with 128 bits (xxHash), fast enough that hashing a catalogue
// costs less than reading it.

/// A 128-bit hash; all zero for "none".
struct THash128
{
    quint64 low = 0;
    quint64 high = 0;

    bool operator==(const THash128 &) const = default;
    bool IsNull() const { return low == 0 && high == 0; }
    /// 32 lower-case hex digits.
    QByteArray Hex() const;
    /// From 32 hex digits; false when `text` is not that.
    static bool FromHex(const QByteArray &text, THash128 &hash);
};

/// Hashes bytes given a piece at a time.
class TContentHasher
{
public:
    TContentHasher();
    ~TContentHasher();
    TContentHasher(const TContentHasher &) = delete;
    TContentHasher &operator=(const TContentHasher &) = delete;

    void Add(const char *data, qsizetype size);
    void Add(const QByteArray &bytes) { Add(bytes.constData(), bytes.size()); }
    /// A field of a composite key: its length first, so that no two sequences of fields give the same bytes.
    void AddField(const QByteArray &bytes);
    THash128 Result() const;

private:
    struct TState;
    std::unique_ptr<TState> m_state;
};

/// XXH3-128 of `bytes` at once.
THash128 HashBytes(const QByteArray &bytes);
/// XXH3-64 of `bytes`: the check of a ledger line.
quint64 HashLine(const char *data, qsizetype size);
