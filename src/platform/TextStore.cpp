#include "platform/TextStore.h"

#include <algorithm>

namespace {

// Big enough that a block holds several hundred paths, small enough that a block's unused tail costs nothing.
constexpr qint32 blockUnits = 64 * 1024;

bool fitsInByte(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

} // namespace

// Room for `length` units at the end of the last block, or in a new block when it has too little left. A block's
// capacity is fixed when it is made, so it is never reallocated and what it holds never moves.
template <typename Unit> Unit *TTextStore::room(std::vector<std::vector<Unit>> &blocks, qint32 length, TRef &ref)
{
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < static_cast<size_t>(length)) {
        blocks.emplace_back();
        blocks.back().reserve(static_cast<size_t>(std::max(blockUnits, length)));
    }
    std::vector<Unit> &block = blocks.back();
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
    m_stored += ref.length;
    return ref;
}

TTextStore::TRef TTextStore::Append(const TTextStore &from, TRef ref)
{
    TRef copy = ref;
    if (ref.length == 0)
        return copy;
    if (ref.wide) {
        const char16_t *first = from.m_wide[static_cast<size_t>(ref.block)].data() + ref.offset;
        std::copy(first, first + ref.length, room(m_wide, ref.length, copy));
    } else {
        const uchar *first = from.m_narrow[static_cast<size_t>(ref.block)].data() + ref.offset;
        std::copy(first, first + ref.length, room(m_narrow, ref.length, copy));
    }
    m_stored += ref.length;
    return copy;
}

TTextStore::TBase TTextStore::Adopt(TTextStore &&from, qsizetype unusedUnits)
{
    const TBase base { static_cast<qint32>(m_narrow.size()), static_cast<qint32>(m_wide.size()) };
    std::move(from.m_narrow.begin(), from.m_narrow.end(), std::back_inserter(m_narrow));
    std::move(from.m_wide.begin(), from.m_wide.end(), std::back_inserter(m_wide));
    m_stored += from.m_stored;
    m_released += from.m_released + unusedUnits;
    from.Clear();
    return base;
}

TTextStore::TRef TTextStore::Adopted(TRef ref, TBase base)
{
    if (ref.length == 0)
        return ref;
    ref.block += ref.wide ? base.wide : base.narrow;
    return ref;
}

QString TTextStore::Text(TRef ref) const
{
    if (ref.length == 0)
        return QString();
    if (ref.wide)
        return QStringView(m_wide[static_cast<size_t>(ref.block)].data() + ref.offset, ref.length).toString();
    return QString::fromLatin1(
        reinterpret_cast<const char *>(m_narrow[static_cast<size_t>(ref.block)].data() + ref.offset), ref.length);
}

QStringView TTextStore::View(TRef ref, TBuffer &buffer) const
{
    if (ref.length == 0)
        return QStringView(u"");
    if (ref.wide)
        return QStringView(m_wide[static_cast<size_t>(ref.block)].data() + ref.offset, ref.length);
    const uchar *first = m_narrow[static_cast<size_t>(ref.block)].data() + ref.offset;
    buffer.resize(ref.length);
    std::copy(first, first + ref.length, buffer.data());
    return QStringView(buffer.constData(), ref.length);
}

bool TTextStore::SameSpelling(TRef a, const TTextStore &other, TRef b) const
{
    // A text is stored wide only when it has to be, so a narrow and a wide text are never spelled alike.
    if (a.wide != b.wide || a.length != b.length)
        return false;
    if (a.length == 0)
        return true;
    if (a.wide) {
        const char16_t *first = m_wide[static_cast<size_t>(a.block)].data() + a.offset;
        return std::equal(first, first + a.length, other.m_wide[static_cast<size_t>(b.block)].data() + b.offset);
    }
    const uchar *first = m_narrow[static_cast<size_t>(a.block)].data() + a.offset;
    return std::equal(first, first + a.length, other.m_narrow[static_cast<size_t>(b.block)].data() + b.offset);
}

void TTextStore::Clear()
{
    m_narrow = {};
    m_wide = {};
    m_stored = 0;
    m_released = 0;
}
