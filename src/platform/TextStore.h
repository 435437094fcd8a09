#pragma once
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <memory>
#include <vector>

class TTextSnapshot;

/// Many texts kept in shared blocks instead of one allocation each: a text whose every code unit fits in a byte
/// (Latin-1, which covers the paths of most libraries) takes one byte per character, any other text two. At a
/// hundred thousand paths this is less than half the memory of as many strings. The blocks have a fixed size and
/// never move, so a store grows without copying what it holds, and another store's blocks can be taken over
/// whole. Texts come back exactly as given, unpaired surrogates included. A text is addressed by the TRef that
/// Append returned. What a block holds is never changed once appended, only added to, so texts can be read on
/// another thread through a TTextSnapshot, which shares the blocks it reads.
class TTextStore
{
public:
    struct TRef
    {
        qint32 block = 0; // in the narrow or the wide blocks
        qint32 offset = 0; // in code units, within the block
        qint32 length = 0; // in code units
        bool wide = false;
    };
    /// Room for one text widened to UTF-16; longer texts take it from the heap.
    using TBuffer = QVarLengthArray<char16_t, 256>;

    /// Stores `head` followed by `tail` as one text (a folder and a file name, without making the path first).
    TRef Append(QStringView head, QStringView tail = {});
    /// Stores a copy of the text `ref` of `from`.
    TRef Append(const TTextStore &from, TRef ref);
    /// Where the blocks of an adopted store begin among this store's blocks.
    struct TBase
    {
        qint32 narrow = 0;
        qint32 wide = 0;
    };
    /// Takes over every block of `from`, which is left empty; `unusedUnits` of its texts' units will not be used
    /// (they count as released). A ref of `from` becomes a ref of this store by Adopted(ref, base), `base` being
    /// the value returned here.
    TBase Adopt(TTextStore &&from, qsizetype unusedUnits);
    static TRef Adopted(TRef ref, TBase base);

    QString Text(TRef ref) const;
    /// The text as UTF-16: a view into the store for a wide text, into `buffer` (filled here) for a narrow one.
    QStringView View(TRef ref, TBuffer &buffer) const;
    /// True when `a` of this store and `b` of `other` are spelled exactly alike.
    bool SameSpelling(TRef a, const TTextStore &other, TRef b) const;

    /// Code units held in the blocks, released texts included.
    qsizetype StoredUnits() const { return m_stored; }
    /// Marks the text as no longer used; Compact reclaims its room.
    void Release(TRef ref) { m_released += ref.length; }
    /// True when released texts hold more than half of the stored units (and enough of them to matter).
    bool WorthCompacting() const { return m_released > 65536 && m_released * 2 > m_stored; }
    /// Keeps only the texts that [first, last) point to, in that order, and points the refs at their new places.
    template <typename Iterator> void Compact(Iterator first, Iterator last);
    void Clear();

    /// The texts [first, last) point to, to be read elsewhere while this store goes on changing.
    TTextSnapshot Snapshot(const TRef *first, const TRef *last) const;

private:
    // A block is shared, so that a snapshot keeps it alive after the store has dropped it (compaction, clearing).
    template <typename Unit> using TBlocks = std::vector<std::shared_ptr<std::vector<Unit>>>;
    template <typename Unit> static Unit *room(TBlocks<Unit> &blocks, qint32 length, TRef &ref);
    template <typename Unit> const Unit *units(const TBlocks<Unit> &blocks, TRef ref) const
    {
        return blocks[static_cast<size_t>(ref.block)]->data() + ref.offset;
    }

    TBlocks<uchar> m_narrow;
    TBlocks<char16_t> m_wide;
    qsizetype m_stored = 0; // code units appended, in both kinds of block
    qsizetype m_released = 0; // code units of released texts
};

template <typename Iterator> void TTextStore::Compact(Iterator first, Iterator last)
{
    TTextStore kept;
    for (Iterator it = first; it != last; ++it)
        *it = kept.Append(*this, *it);
    *this = std::move(kept);
}

/// Texts of a TTextStore taken for reading on another thread: where each one lies, and a share in every block
/// they lie in. The store may append, compact or clear meanwhile: what a snapshot reads stays as it was taken.
/// Costs no copy of the texts, only of their places.
class TTextSnapshot
{
public:
    /// One text: `length` units from `narrow` (one byte per character, Latin-1) or `wide` (UTF-16).
    struct TText
    {
        const uchar *narrow = nullptr;
        const char16_t *wide = nullptr;
        qsizetype length = 0;
    };

    qsizetype Count() const { return static_cast<qsizetype>(m_texts.size()); }
    TText At(qsizetype index) const;

private:
    friend class TTextStore;
    struct TPlace
    {
        const void *units = nullptr;
        qint32 length = 0;
        bool wide = false;
    };
    std::vector<TPlace> m_texts;
    std::vector<std::shared_ptr<const void>> m_blocks;
};

/// Texts gathered to be added together: their store and each one's ref, in the order given.
struct TTextBatch
{
    TTextStore store;
    std::vector<TTextStore::TRef> refs;

    /// Adds `head` followed by `tail` as one text.
    void Append(QStringView head, QStringView tail = {}) { refs.push_back(store.Append(head, tail)); }
    qsizetype Count() const { return static_cast<qsizetype>(refs.size()); }
};
