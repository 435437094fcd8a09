#include "platform/QtDialogSeam.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

QString ApplicationTitle()
{
    return QStringLiteral("Zembrix 2.0");
}

namespace {

// Messages are composed with CR LF breaks; the message box wants plain LF.
QString displayText(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

void showCentred(QMessageBox &box)
{
    box.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    }
    box.exec();
}

} // namespace

void TQtDialogSeam::Information(const QString &text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), displayText(text), QMessageBox::Ok,
        QApplication::activeWindow());
    showCentred(box);
}

void TQtDialogSeam::ErrorReport(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), displayText(text), QMessageBox::Ok,
        QApplication::activeWindow());
    showCentred(box);
}

QStringList TQtDialogSeam::OpenFiles(const QString &initialFolder, const QString &filter)
{
    return QFileDialog::getOpenFileNames(QApplication::activeWindow(), QString(), initialFolder, filter);
}

bool TQtDialogSeam::BrowseForFolder(const QString &title, const QString &preselect, QString &folder)
{
    folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, preselect);
    return !folder.isEmpty();
}
