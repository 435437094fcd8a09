#pragma once
#include "platform/WindowFrame.h"

class QWidget;

/// Places `dialog` centred over `parent` by outer sizes, kept on the primary screen by the rules of
/// CentredOverParent. Without a parent the dialog is centred on the screen by the same rules.
void CenterOverForm(QWidget *parent, QWidget *dialog);

/// Centres `window`'s frame on its screen by its outer size (CentredOnScreen), the frame of `like` standing in for
/// its own until the window is framed, and passes the position on as the frame's. Call it from the window's show
/// event, once its size is final: the frame then lands there under a window manager too.
void CentreOnScreen(QWidget *window, const QWidget *like = nullptr);
