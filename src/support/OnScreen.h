#pragma once
#include <QList>
#include <QPoint>
#include <QRect>

// Bringing a window back within reach. A window's stored place can lie off every screen: a monitor that is no
// longer attached, a smaller desktop, a hand-edited settings file. The user must be able to reach its title bar
// to move it.

/// True when the title bar (the top `titleHeight` pixels of `frame`, at least one) lies wholly on the union
/// of `areas`.
bool TitleBarReachable(const QRect &frame, int titleHeight, const QList<QRect> &areas);

/// Where the outer frame `frame` is to be put: its own top-left corner when its whole title bar (the top
/// `titleHeight` pixels) lies on the screens' available `areas`; otherwise the place nearest to it, at the same
/// size, that puts the frame on the nearest area (the one it overlaps most, or failing that the closest one).
/// A frame larger than that area is put at the area's top-left corner, so its title bar is the part on screen.
/// Without any area the frame stays where it is.
QPoint ReachableFramePosition(const QRect &frame, int titleHeight, const QList<QRect> &areas);
