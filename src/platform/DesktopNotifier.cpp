#include "platform/DesktopNotifier.h"

#include "platform/DesktopIdentity.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

#ifndef Q_OS_WIN
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification service that does not answer within this time counts as none.
constexpr int ServiceTimeoutMs = 5000;
#endif
// How long a tray icon put up only for a message stays.
constexpr int TrayMessageMs = 10000;

} // namespace

TDesktopNotifier::TDesktopNotifier(QObject *parent)
    : QObject(parent)
{
}

void TDesktopNotifier::Notify(const QString &summary, const QString &body)
{
#ifdef Q_OS_WIN
    // Windows has no session bus: the tray icon's message is its own notification.
    notifyByTray(summary, body);
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        notifyByTray(summary, body);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        NotificationsService, NotificationsPath, NotificationsService, QStringLiteral("Notify"));
    // The desktop entry ties the notification to the program's name and icon in the desktop's lists.
    const QVariantMap hints { { QStringLiteral("desktop-entry"), DesktopAppId() } };
    call << QApplication::applicationDisplayName() << 0u << DesktopAppId() << summary << body << QStringList() << hints
         << -1;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ServiceTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError())
            notifyByTray(summary, body);
        else
            emit Delivered(TRoute::Service);
    });
#endif
}

void TDesktopNotifier::notifyByTray(const QString &summary, const QString &body)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
        emit Delivered(TRoute::None);
        return;
    }
    // The icon is put up for the message and taken down again: the program keeps no tray icon of its own.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_tray->setToolTip(QApplication::applicationDisplayName());
        m_takeDown = new QTimer(this);
        m_takeDown->setSingleShot(true);
        m_takeDown->setInterval(TrayMessageMs);
        connect(m_takeDown, &QTimer::timeout, m_tray, &QSystemTrayIcon::hide);
        connect(m_tray, &QSystemTrayIcon::messageClicked, m_tray, &QSystemTrayIcon::hide);
    }
    m_tray->show();
    m_tray->showMessage(summary, body, QSystemTrayIcon::Information, TrayMessageMs);
    m_takeDown->start();
    emit Delivered(TRoute::Tray);
}
