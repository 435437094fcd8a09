#include "support/DialogCentring.h"

#include "support/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QMargins measuredFrame(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
        frame.bottom() - client.bottom());
}

// Qt knows a window's frame only once the platform has put the window on screen; before that it reports
// none, or one a pixel smaller than the window.
bool isKnownFrame(const QMargins &frame)
{
    return !frame.isNull() && frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
}

} // namespace

QMargins FrameMargins(const QWidget *window, const QWidget *like)
{
    if (const QMargins own = measuredFrame(window); isKnownFrame(own))
        return own;
    if (like) {
        if (const QMargins other = measuredFrame(like->window()); isKnownFrame(other))
            return other;
    }
    return QMargins();
}

void CenterOverForm(QWidget *parent, QWidget *dialog)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!dialog || !screen)
        return;
    const QRect screenRect = screen->geometry();
    const QWidget *parentWindow = parent ? parent->window() : nullptr;
    const QRect parentFrame = parentWindow ? parentWindow->frameGeometry() : screenRect;
    const QSize dialogFrame = dialog->size().grownBy(FrameMargins(dialog, parentWindow));
    // For a window, move() places the outer top-left corner.
    dialog->move(CentredOverParent(parentFrame, dialogFrame, screenRect));
}
