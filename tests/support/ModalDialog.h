#pragma once
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

/// Runs `act` on the next modal dialog as soon as it is open, then closes the dialog if `act` left it open,
/// so that a failed check inside `act` never leaves the test waiting on it. Call it just before the call that
/// opens the dialog modally. Gives up after a few seconds when no dialog opens.
inline void WhenModalOpens(std::function<void(QDialog *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    const QDeadlineTimer deadline(5000);
    QObject::connect(poll, &QTimer::timeout, [poll, act, deadline] {
        QPointer<QDialog> dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if ((!dialog || !dialog->isVisible()) && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        if (!dialog)
            return;
        act(dialog);
        if (dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    poll->start();
}
