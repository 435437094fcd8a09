/*
 * Joins pieces of log lines into one text and translates between log places and offsets in it.
 * Each added piece records where its text begins, and both lookups search these records by
 * bisection, which relies on pieces being added in log order.
 */
#include "logs/LogTextWindow.h"

#include <algorithm>

void TLogTextWindow::Append(qint64 line, qint64 piece, const QString &text)
{
    if (!m_pieces.empty() && m_pieces.back().line != line)
        m_text += u'\n';
    // The offset is taken after the line break is added and before the text is.
    m_pieces.push_back({ line, piece, static_cast<int>(m_text.size()), static_cast<int>(text.size()) });
    m_text += text;
}

bool TLogTextWindow::Holds(const TLogPos &pos) const
{
    return std::any_of(m_pieces.begin(), m_pieces.end(),
        [&pos](const TPieceAt &p) { return p.line == pos.line && p.piece == pos.piece; });
}

int TLogTextWindow::OffsetOf(const TLogPos &pos) const
{
    if (m_pieces.empty())
        return 0;
    const auto key = [](const TPieceAt &p) { return std::make_pair(p.line, p.piece); };
    const auto wanted = std::make_pair(pos.line, pos.piece);
    if (wanted < key(m_pieces.front()))
        return 0;
    if (wanted > key(m_pieces.back()))
        return static_cast<int>(m_text.size());
    const auto found = std::lower_bound(m_pieces.begin(), m_pieces.end(), wanted,
        [&key](const TPieceAt &p, const std::pair<qint64, qint64> &k) { return key(p) < k; });
    // A place in a gap between held pieces goes to the start of the next one.
    if (found == m_pieces.end() || key(*found) != wanted)
        return found == m_pieces.end() ? static_cast<int>(m_text.size()) : found->offset;
    return found->offset + static_cast<int>(std::clamp<qint64>(pos.column, 0, found->size));
}

TLogPos TLogTextWindow::PosAt(int offset) const
{
    if (m_pieces.empty())
        return {};
    offset = std::clamp(offset, 0, static_cast<int>(m_text.size()));
    // The last piece that begins at or before the offset.
    auto found = std::upper_bound(
        m_pieces.begin(), m_pieces.end(), offset, [](int o, const TPieceAt &p) { return o < p.offset; });
    if (found != m_pieces.begin())
        --found;
    // With "abcde" at 0 and the next line at 6, offset 5 gives column 5 of the first line.
    return { found->line, found->piece, std::clamp(offset - found->offset, 0, found->size) };
}
