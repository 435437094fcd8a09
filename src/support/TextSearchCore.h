#pragma once
#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <type_traits>

// The search loop behind SearchText, shared by the byte search and by PackageName, which runs it on a
// file name's UTF-16 units so that names the local code page cannot spell survive unchanged.

/// Folds only A-Z to a-z; every other unit (accented letters included) is left as it is.
template <typename Unit> constexpr unsigned FoldAsciiLetter(Unit unit)
{
    const auto value = static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(unit));
    return value >= 0x41 && value <= 0x5A ? value + 0x20 : value;
}

template <typename Unit> constexpr unsigned ExactUnit(Unit unit)
{
    return static_cast<unsigned>(static_cast<std::make_unsigned_t<Unit>>(unit));
}

template <typename Unit, typename Map>
int SearchUnitsMapped(
    const Unit *needle, qsizetype needleSize, const Unit *text, qsizetype textSize, int start, Map map)
{
    // Positions are 1-based; a result must fit the int the callers get back.
    const qsizetype last = std::min<qsizetype>(textSize - needleSize + 1, INT_MAX);
    qsizetype from = start;
    if (from > last)
        from = last;
    if (from < 1)
        from = 1;
    const unsigned first = map(needle[0]);
    for (qsizetype p = from; p <= last; ++p) {
        const Unit *slice = text + (p - 1);
        // The first unit is only a quick rejection; the whole slice decides.
        if (map(slice[0]) != first)
            continue;
        qsizetype i = 1;
        while (i < needleSize && map(slice[i]) == map(needle[i]))
            ++i;
        if (i == needleSize)
            return static_cast<int>(p);
    }
    return 0;
}

template <typename Unit>
int SearchUnits(const Unit *needle, qsizetype needleSize, const Unit *text, qsizetype textSize, int start, quint8 mode)
{
    if (needleSize <= 0 || textSize <= 0)
        return 0;
    switch (mode) {
    case 0:
        return SearchUnitsMapped(needle, needleSize, text, textSize, start, FoldAsciiLetter<Unit>);
    case 1:
        return SearchUnitsMapped(needle, needleSize, text, textSize, start, ExactUnit<Unit>);
    default:
        return 0;
    }
}
