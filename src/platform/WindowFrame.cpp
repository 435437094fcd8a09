#include "platform/WindowFrame.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

class TFrameSettler : public QObject
{
public:
    TFrameSettler(QWidget *window, std::function<QPoint()> place)
        : QObject(window)
        , m_window(window)
        , m_place(std::move(place))
    {
        m_waited.start();
        connect(&m_timer, &QTimer::timeout, this, &TFrameSettler::poll);
        m_timer.start(PollInterval);
    }

private:
    void poll()
    {
        if (!m_framed.isValid()) {
            if (m_waited.elapsed() > FrameWait) {
                deleteLater();
                return;
            }
            if (!m_window->isVisible() || !FrameKnown(m_window))
                return;
            m_framed.start();
        }
        const QPoint place = m_place();
        if (m_window->pos() != place) {
            m_window->move(place);
            m_still.invalidate();
        } else if (!m_still.isValid()) {
            m_still.start();
        }
        if ((m_still.isValid() && m_still.elapsed() >= StillFor) || m_framed.elapsed() > SettleWait) {
            m_timer.stop();
            deleteLater();
        }
    }

    static constexpr int PollInterval = 20; // ms
    static constexpr qint64 FrameWait = 10000; // ms until the frame is known
    static constexpr qint64 StillFor = 300; // ms at the place that count as settled
    static constexpr qint64 SettleWait = 2000; // ms after framing when the place is left to the user
    QWidget *m_window; // the parent: this goes with it
    std::function<QPoint()> m_place;
    QTimer m_timer;
    QElapsedTimer m_waited;
    QElapsedTimer m_framed;
    QElapsedTimer m_still;
};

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

bool FrameKnown(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->handle() && !handle->frameMargins().isNull();
}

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

QSize OuterSize(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return window->size().grownBy(handle ? handle->frameMargins() : QMargins());
}

// QWidget::move on a window that exists on the platform's side but has no frame yet (on X11, until the window
// manager has framed it) places the client area at the point, and showing the window passes that on as the
// client's position, so that the frame lands a title bar higher than asked. QWindow's frame position asks
// the window system to put the frame itself there, once it adds one.
void PassPositionAsFrame(QWidget *window)
{
    QWindow *handle = window ? window->windowHandle() : nullptr;
    if (!window || !window->isWindow() || !handle || !handle->handle() || FrameKnown(window))
        return;
    // The same bounds on both sides, so that showing the window does not pass them on again as the client's.
    handle->setGeometry(window->geometry());
    handle->setFramePosition(window->pos());
}

void SettleFrame(QWidget *window, std::function<QPoint()> place)
{
    if (window)
        new TFrameSettler(window, std::move(place));
}
