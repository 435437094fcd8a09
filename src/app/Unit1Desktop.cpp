// The main window on the desktop: a word when a print run ends while the user works elsewhere.
#include "app/Unit1.h"

#include "platform/DesktopNotifier.h"

#include <QApplication>

namespace {

/// "hh:mm:ss"; the hours run on past a day rather than start again.
QString runLength(qint64 elapsedMs)
{
    const qint64 seconds = std::max<qint64>(elapsedMs, 0) / 1000;
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) + QLatin1Char(':')
        + twoDigits(seconds % 60);
}

} // namespace

void TForm1::AnnounceRunEnd(bool cancelled, int printed, int failed, qint64 elapsedMs)
{
    // The user who watches the window sees the end there; one who closed it during the run asked for the end.
    if (isActiveWindow() || m_closeAfterRun || m_destroyed)
        return;
    const QString text = (cancelled ? QStringLiteral("Print run cancelled: ") : QStringLiteral("Print run finished: "))
        + QString::number(printed) + QStringLiteral(" printed, ") + QString::number(failed)
        + QStringLiteral(" failed (") + runLength(elapsedMs) + QLatin1Char(')');
    if (!m_notifier)
        m_notifier = new TDesktopNotifier(this);
    m_notifier->Notify(windowTitle(), text);
    QApplication::alert(this);
}
