#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

// Where dialogs go on the screen. All sizes are outer sizes (frame and title bar included) and `screen` is
// the primary screen's rectangle; positions are the outer top-left corner.

/// The place that centres a dialog over its parent window, one axis at a time. A dialog that would cross the
/// screen's far edge is put 20 pixels inside it; otherwise one that would start before the near edge is put
/// 20 pixels from that edge. Only the first of these rules applies, so a dialog larger than the screen ends
/// before the near edge. A dialog that fits is not moved, however close it comes to an edge.
QPoint CentredOverParent(const QRect &parentFrame, const QSize &dialogFrame, const QRect &screen);

/// The place that centres a window on the screen, halves dropped, never before the screen's near edges.
QPoint CentredOnScreen(const QSize &windowFrame, const QRect &screen);
