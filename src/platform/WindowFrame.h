#pragma once
#include <QMargins>
#include <QPoint>
#include <QSize>

#include <functional>

class QWidget;

// How the window system frames a top-level window: the frame's thickness, and a position that counts as the
// frame's when the window is framed later.

/// True once the window system has told the window's frame: before that a window's frame geometry is its client
/// geometry. A window system that draws no frame never tells one.
bool FrameKnown(const QWidget *window);

/// The thickness of `window`'s frame and title bar. While the platform has not framed the window yet, the
/// frame of `like` (a window of the same desktop) stands in for it; with neither, the frame counts as none.
QMargins FrameMargins(const QWidget *window, const QWidget *like = nullptr);

/// The outer size of a framed window: its own size and the frame's margins as the window system told them (the
/// frame geometry can lag behind for a moment once the window system has framed the window).
QSize OuterSize(const QWidget *window);

/// Makes the window's position (as QWidget::pos and move take it: the outer frame's top-left corner) count as
/// its frame's position when the window system frames the window later. Call it after placing a window that
/// has been created but not shown yet; for a window that is not created yet, or already framed, Qt does this
/// itself and the call changes nothing.
void PassPositionAsFrame(QWidget *window);

/// Puts the frame of the shown `window` where `place` says once the window system has framed it (with the real
/// frame known then, `place` can reckon with it), and keeps it there until it has stayed put for a moment: a window
/// manager may still move a new window where it likes just after it framed it. The window system tells of the
/// frame through no event of its own, so this looks at short intervals; it gives up on a window system that draws
/// no frame, or a window not shown, within ten seconds, and stops looking two seconds after the frame appeared, so
/// that the user moves the window freely from then on. Nothing runs after the window is gone.
void SettleFrame(QWidget *window, std::function<QPoint()> place);
