#pragma once
#include <QMargins>
#include <QSize>

class QWidget;

/// Places `dialog` centred over `parent` by outer sizes, kept on the primary screen by the rules of
/// CentredOverParent. Without a parent the dialog is centred on the screen by the same rules.
void CenterOverForm(QWidget *parent, QWidget *dialog);

/// The thickness of `window`'s frame and title bar. While the platform has not framed the window yet, the
/// frame of `like` (a window of the same desktop) stands in for it; with neither, the frame counts as none.
QMargins FrameMargins(const QWidget *window, const QWidget *like = nullptr);
