#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

/// Notes when a widget has finished its first paint: the paint event is handled inside the filter, so the
/// time taken includes the painting itself, not only its arrival.
class TPaintProbe : public QObject
{
public:
    explicit TPaintProbe(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }

    void Watch(QObject *widget) { widget->installEventFilter(this); }
    bool Painted() const { return m_paintedAt >= 0; }
    qint64 PaintedAtNs() const { return m_paintedAt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || Painted())
            return false;
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        m_paintedAt = m_clock.nsecsElapsed();
        return true;
    }

private:
    const QElapsedTimer &m_clock;
    qint64 m_paintedAt = -1;
};
