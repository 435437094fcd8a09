#pragma once
#include <QObject>
#include <QString>

class QSystemTrayIcon;
class QTimer;

/// A word to the user from the desktop, outside the program's own window: a notification through the desktop's
/// notification service (the freedesktop interface on the session bus); where no such service answers (and on
/// Windows, which has none), a message from a tray icon if the desktop has a tray; otherwise nothing. Never waits: the
/// service is asked asynchronously, and its answer (or silence) decides the fallback.
class TDesktopNotifier : public QObject
{
    Q_OBJECT
public:
    enum class TRoute
    {
        Service, ///< the notification service took it
        Tray, ///< a tray icon showed it
        None, ///< nothing could show it
    };
    Q_ENUM(TRoute)

    explicit TDesktopNotifier(QObject *parent = nullptr);

    /// Shows `body` under the heading `summary`.
    void Notify(const QString &summary, const QString &body);

signals:
    /// How a notification reached the user (or that it could not), once that is known.
    void Delivered(TDesktopNotifier::TRoute route);

private:
    void notifyByTray(const QString &summary, const QString &body);

    QSystemTrayIcon *m_tray = nullptr;
    QTimer *m_takeDown = nullptr;
};
