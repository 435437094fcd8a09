#pragma once
#include <QObject>

class QSocketNotifier;

/// Interrupt requests from outside (Ctrl+C, SIGTERM and SIGHUP here; Ctrl+C, Ctrl+Break and closing the console on
/// Windows) turned into a Qt signal. A signal handler may do next to nothing, so the handler only writes one byte into
/// a pipe that the event loop watches (on Windows the console's handler thread posts to the event loop); `interrupted`
/// then runs on the object's own thread, once for every request, with the number of requests so far. Only one
/// object may catch interrupts at a time; while it exists the requests no longer end the process by themselves.
/// Meanwhile a write to a closed pipe no longer ends the process either (SIGPIPE): the write fails with an error
/// that the writer sees.
class TInterruptSignals : public QObject
{
    Q_OBJECT
public:
    explicit TInterruptSignals(QObject *parent = nullptr);
    /// Gives the requests back their usual effect (ending the process).
    ~TInterruptSignals() override;

    /// True when the requests are caught (false when the system would not let them be).
    bool Active() const { return m_active; }
    int Count() const { return m_count; }

signals:
    void interrupted(int count);

private:
    Q_INVOKABLE void deliver();

    bool m_active = false;
    int m_count = 0;
    QSocketNotifier *m_notifier = nullptr;
};
