/*
 * Packs many texts into large shared blocks and hands out small references (block, offset, length,
 * width) instead of a string each. Texts whose UTF-16 units are all below 0x100 are kept as one
 * byte per unit, the others as two, in two separate lists of blocks, so a block number means
 * something only together with the width. A reference is read back through the store that holds
 * its block; when one store takes over another's blocks, the references must be shifted to match.
 * Snapshots share the blocks, and rely on stored units staying at their address.
 */
#include "platform/TextStore.h"

#include <algorithm>

namespace {

// Big enough that a block holds several hundred paths, small enough that a block's unused tail costs nothing.
constexpr qint32 blockUnits = 64 * 1024;

// True for an empty text, so an empty head or tail does not force the wide form. Surrogates lie
// above 0xFF, so a text that holds any is wide.
bool fitsInByte(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

} // namespace

// Room for `length` units at the end of the last block, or in a new block when it has too little left. A block's
// capacity is fixed when it is made, so it is never reallocated and what it holds never moves.
template <typename Unit> Unit *TTextStore::room(TBlocks<Unit> &blocks, qint32 length, TRef &ref)
{
    // With 65,000 of 65,536 units used, a text of 600 opens a new block and the last 536 units
    // stay empty. A text of 100,000 units gets a block reserved for its own length.
    if (blocks.empty() || blocks.back()->capacity() - blocks.back()->size() < static_cast<size_t>(length)) {
        blocks.push_back(std::make_shared<std::vector<Unit>>());
        blocks.back()->reserve(static_cast<size_t>(std::max(blockUnits, length)));
    }
    std::vector<Unit> &block = *blocks.back();
    ref.block = static_cast<qint32>(blocks.size() - 1);
    ref.offset = static_cast<qint32>(block.size());
    block.resize(block.size() + static_cast<size_t>(length));
    return block.data() + ref.offset;
}

TTextStore::TRef TTextStore::Append(QStringView head, QStringView tail)
{
    TRef ref;
    ref.length = static_cast<qint32>(head.size() + tail.size());
    if (ref.length == 0)
        return ref; // an empty text takes no room and is never looked up in a block
    // One unit of 0x100 or more in either part makes the whole text wide: "é" (0xE9) stays narrow,
    // "€" (0x20AC) does not.
    ref.wide = !fitsInByte(head) || !fitsInByte(tail);
    if (ref.wide) {
        char16_t *out = room(m_wide, ref.length, ref);
        out = std::copy(head.utf16(), head.utf16() + head.size(), out);
        std::copy(tail.utf16(), tail.utf16() + tail.size(), out);
    } else {
        uchar *out = room(m_narrow, ref.length, ref);
        for (const QStringView part : { head, tail }) {
            for (const QChar c : part)
                *out++ = static_cast<uchar>(c.unicode());
        }
    }
    // Counted in units, not bytes: a wide text of 10 units adds 10 though it takes 20 bytes.
    m_stored += ref.length;
    return ref;
}

TTextStore::TRef TTextStore::Append(const TTextStore &from, TRef ref)
{
    // Length and width carry over, so the text is not scanned again; room() then overwrites block
    // and offset with the new place.
    TRef copy = ref;
    if (ref.length == 0)
        return copy;
    if (ref.wide) {
        const char16_t *first = from.units(from.m_wide, ref);
        std::copy(first, first + ref.length, room(m_wide, ref.length, copy));
    } else {
        const uchar *first = from.units(from.m_narrow, ref);
        std::copy(first, first + ref.length, room(m_narrow, ref.length, copy));
    }
    m_stored += ref.length;
    return copy;
}

TTextStore::TBase TTextStore::Adopt(TTextStore &&from, qsizetype unusedUnits)
{
    // Taken before the lists grow: the old block counts are what the adopted block numbers must be
    // shifted by.
    const TBase base { static_cast<qint32>(m_narrow.size()), static_cast<qint32>(m_wide.size()) };
    std::move(from.m_narrow.begin(), from.m_narrow.end(), std::back_inserter(m_narrow));
    std::move(from.m_wide.begin(), from.m_wide.end(), std::back_inserter(m_wide));
    m_stored += from.m_stored;
    m_released += from.m_released + unusedUnits;
    // The moved-from lists still hold null pointers, which room() would dereference on the next
    // append.
    from.Clear();
    return base;
}

TTextStore::TRef TTextStore::Adopted(TRef ref, TBase base)
{
    if (ref.length == 0)
        return ref;
    // With 3 narrow blocks here before the adoption, narrow block 2 of the other store is now
    // block 5. Shift each reference once only.
    ref.block += ref.wide ? base.wide : base.narrow;
    return ref;
}

QString TTextStore::Text(TRef ref) const
{
    if (ref.length == 0)
        return QString();
    if (ref.wide)
        return QStringView(units(m_wide, ref), ref.length).toString();
    return QString::fromLatin1(reinterpret_cast<const char *>(units(m_narrow, ref)), ref.length);
}

// A wide text is viewed in its block without a copy; a narrow one is widened into `buffer`, so
// that view lasts only until the buffer is changed or destroyed.
QStringView TTextStore::View(TRef ref, TBuffer &buffer) const
{
    if (ref.length == 0)
        return QStringView(u"");
    if (ref.wide)
        return QStringView(units(m_wide, ref), ref.length);
    const uchar *first = units(m_narrow, ref);
    buffer.resize(ref.length);
    std::copy(first, first + ref.length, buffer.data());
    return QStringView(buffer.constData(), ref.length);
}

// Compares unit by unit, so case counts. The equal lengths checked first keep std::equal from
// reading past the end of `b`.
bool TTextStore::SameSpelling(TRef a, const TTextStore &other, TRef b) const
{
    // A text is stored wide only when it has to be, so a narrow and a wide text are never spelled alike.
    if (a.wide != b.wide || a.length != b.length)
        return false;
    if (a.length == 0)
        return true;
    if (a.wide) {
        const char16_t *first = units(m_wide, a);
        return std::equal(first, first + a.length, other.units(other.m_wide, b));
    }
    const uchar *first = units(m_narrow, a);
    return std::equal(first, first + a.length, other.units(other.m_narrow, b));
}

void TTextStore::Clear()
{
    // Drops only this store's share of the blocks; those a snapshot holds live on.
    m_narrow = {};
    m_wide = {};
    m_stored = 0;
    m_released = 0;
}

TTextSnapshot TTextStore::Snapshot(const TRef *first, const TRef *last) const
{
    TTextSnapshot snapshot;
    snapshot.m_texts.reserve(static_cast<size_t>(last - first));
    // Which blocks the texts lie in, each shared once.
    std::vector<char> narrowUsed(m_narrow.size());
    std::vector<char> wideUsed(m_wide.size());
    for (const TRef *ref = first; ref != last; ++ref) {
        TTextSnapshot::TPlace place;
        place.length = ref->length;
        place.wide = ref->wide;
        if (ref->length > 0) {
            const auto block = static_cast<size_t>(ref->block);
            if (ref->wide) {
                // A plain address is enough: later appends do not move the units, and the block is
                // shared with the snapshot below.
                place.units = units(m_wide, *ref);
                wideUsed[block] = 1;
            } else {
                place.units = units(m_narrow, *ref);
                narrowUsed[block] = 1;
            }
        }
        snapshot.m_texts.push_back(place);
    }
    for (size_t block = 0; block < narrowUsed.size(); ++block) {
        if (narrowUsed[block])
            snapshot.m_blocks.push_back(m_narrow[block]);
    }
    for (size_t block = 0; block < wideUsed.size(); ++block) {
        if (wideUsed[block])
            snapshot.m_blocks.push_back(m_wide[block]);
    }
    return snapshot;
}

// `index` is the position in the range given to Snapshot. The pointer returned is good only while
// something, such as this snapshot, still holds the block.
TTextSnapshot::TText TTextSnapshot::At(qsizetype index) const
{
    const TPlace &place = m_texts[static_cast<size_t>(index)];
    TText text;
    text.length = place.length;
    if (place.wide)
        text.wide = static_cast<const char16_t *>(place.units);
    else
        text.narrow = static_cast<const uchar *>(place.units);
    return text;
}
