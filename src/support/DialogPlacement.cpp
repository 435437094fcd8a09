#include "support/DialogPlacement.h"

#include <algorithm>

namespace {

constexpr int EdgeGap = 20;

// Positions are worked out relative to the screen's own origin, which is (0, 0) on a single screen.
int centreOverParentOnAxis(int parentStart, int parentLength, int dialogLength, int screenLength)
{
    // Integer division truncates toward zero, also for a dialog larger than its parent.
    int start = parentStart + (parentLength - dialogLength) / 2;
    if (start + dialogLength > screenLength)
        start = screenLength - dialogLength - EdgeGap;
    else if (start < 0)
        start = EdgeGap;
    return start;
}

} // namespace

QPoint CentredOverParent(const QRect &parentFrame, const QSize &dialogFrame, const QRect &screen)
{
    const int x = centreOverParentOnAxis(
        parentFrame.x() - screen.x(), parentFrame.width(), dialogFrame.width(), screen.width());
    const int y = centreOverParentOnAxis(
        parentFrame.y() - screen.y(), parentFrame.height(), dialogFrame.height(), screen.height());
    return screen.topLeft() + QPoint(x, y);
}

QPoint CentredOnScreen(const QSize &windowFrame, const QRect &screen)
{
    const int x = std::max(0, (screen.width() - windowFrame.width()) / 2);
    const int y = std::max(0, (screen.height() - windowFrame.height()) / 2);
    return screen.topLeft() + QPoint(x, y);
}
