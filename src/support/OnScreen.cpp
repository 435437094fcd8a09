/*
 * Tests whether screen areas together cover a frame's title strip, and finds a new position when
 * they do not. The test cuts each area out of the strip and succeeds once nothing is left.
 * Otherwise the frame goes to the area it overlaps most, or to the closest one when it overlaps
 * none, and is shifted there along each axis separately. Only the position changes, never the
 * size.
 */
#include "support/OnScreen.h"

#include <algorithm>
#include <limits>

namespace {

// Edges as half-open 64-bit intervals: stored places may sit near the ends of the int range, where QRect's
// right() and bottom() would overflow.
struct TBox
{
    qint64 left, top, right, bottom; // right and bottom are one past the last pixel

    static TBox of(const QRect &r) { return { r.x(), r.y(), qint64(r.x()) + r.width(), qint64(r.y()) + r.height() }; }
    bool empty() const { return left >= right || top >= bottom; }
    qint64 area() const { return empty() ? 0 : (right - left) * (bottom - top); }
    TBox intersected(const TBox &o) const
    {
        // Boxes that do not meet give left >= right or top >= bottom, which empty() reports.
        return { std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom) };
    }
};

/// What is left of `box` after taking `cut` away: up to four boxes.
void subtract(const TBox &box, const TBox &cut, QList<TBox> &out)
{
    const TBox common = box.intersected(cut);
    if (common.empty()) {
        out.append(box);
        return;
    }
    // The bands above and below take the full width, the side pieces only the common height, so no
    // two pieces overlap.
    if (box.top < common.top)
        out.append({ box.left, box.top, box.right, common.top });
    if (common.bottom < box.bottom)
        out.append({ box.left, common.bottom, box.right, box.bottom });
    if (box.left < common.left)
        out.append({ box.left, common.top, common.left, common.bottom });
    if (common.right < box.right)
        out.append({ common.right, common.top, box.right, common.bottom });
}

qint64 distanceSquared(const TBox &a, const TBox &b)
{
    // At most one difference is positive; spans that touch or overlap give 0. Spans 0 to 100 and
    // 130 to 200 give 30.
    const qint64 dx = std::max<qint64>({ 0, b.left - a.right, a.left - b.right });
    const qint64 dy = std::max<qint64>({ 0, b.top - a.bottom, a.top - b.bottom });
    // Far-apart boxes: the sum is capped rather than overflowing, and the cap still orders them.
    constexpr qint64 cap = qint64(1) << 30;
    return std::min(dx, cap) * std::min(dx, cap) + std::min(dy, cap) * std::min(dy, cap);
}

qint64 placeAlong(qint64 start, qint64 length, qint64 areaStart, qint64 areaEnd)
{
    // A frame too long for the area starts at its edge, keeping the top-left corner visible. This
    // also keeps the upper limit of the clamp from falling below the lower one. With start 1900,
    // length 400 and area 0 to 1920, the result is 1520.
    if (length >= areaEnd - areaStart)
        return areaStart;
    return std::clamp(start, areaStart, areaEnd - length);
}

} // namespace

bool TitleBarReachable(const QRect &frame, int titleHeight, const QList<QRect> &areas)
{
    // At least one row is tested, even when the title height is 0 or negative.
    const TBox title = TBox::of(QRect(frame.x(), frame.y(), frame.width(), std::max(1, titleHeight)));
    if (title.empty())
        return false;
    // Holds the parts no area has covered yet, so a title spanning two adjoining screens passes
    // although neither contains it whole.
    QList<TBox> uncovered { title };
    for (const QRect &area : areas) {
        const TBox cut = TBox::of(area);
        if (cut.empty())
            continue;
        QList<TBox> rest;
        for (const TBox &piece : std::as_const(uncovered))
            subtract(piece, cut, rest);
        uncovered.swap(rest);
        if (uncovered.isEmpty())
            return true;
    }
    return false;
}

QPoint ReachableFramePosition(const QRect &frame, int titleHeight, const QList<QRect> &areas)
{
    if (TitleBarReachable(frame, titleHeight, areas))
        return frame.topLeft();
    const TBox box = TBox::of(frame);
    const TBox *nearest = nullptr;
    qint64 bestOverlap = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    // Filled completely before the next loop, because `nearest` points into this list and a later
    // append could move its elements.
    QList<TBox> boxes;
    for (const QRect &area : areas) {
        if (!area.isEmpty())
            boxes.append(TBox::of(area));
    }
    for (const TBox &area : std::as_const(boxes)) {
        const qint64 overlap = box.intersected(area).area();
        const qint64 distance = overlap > 0 ? 0 : distanceSquared(box, area);
        // Any overlap beats any distance. Strict comparisons let the earlier area win a tie, so
        // the order of `areas` matters.
        if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && distance < bestDistance)) {
            nearest = &area;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    if (!nearest)
        return frame.topLeft();
    const qint64 x = placeAlong(box.left, box.right - box.left, nearest->left, nearest->right);
    const qint64 y = placeAlong(box.top, box.bottom - box.top, nearest->top, nearest->bottom);
    return QPoint(int(x), int(y));
}
