#include "support/DialogCentring.h"

#include "support/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

void CentreOnScreen(QWidget *window, const QWidget *like)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        return;
    window->move(CentredOnScreen(window->size().grownBy(FrameMargins(window, like)), screen->geometry()));
    PassPositionAsFrame(window);
    if (FrameKnown(window))
        return;
    // The frame was guessed from another window's, or not known at all: centred again by the real one.
    SettleFrame(window, [window] {
        const QScreen *now = window->screen();
        return now ? CentredOnScreen(OuterSize(window), now->geometry()) : window->pos();
    });
}
