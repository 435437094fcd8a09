#include "platform/QtDialogSeam.h"

#include <QApplication>
#include <QDir>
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
    QFileDialog dialog(QApplication::activeWindow(), QString(), initialFolder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Several files, each of which must exist (and so must its folder).
    dialog.setFileMode(QFileDialog::ExistingFiles);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // The desktop dialogs here match a filter's masks with letter case (GTK's file filters do), so "Book.OPF"
    // would be missing under "*.opf". Qt's own dialog matches masks ignoring case, as the file systems the
    // packages come from do and as the program's folder search does.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList files = dialog.selectedFiles();
    for (QString &file : files)
        file = QDir::toNativeSeparators(file);
    return files;
}

bool TQtDialogSeam::BrowseForFolder(const QString &title, const QString &preselect, QString &folder)
{
    folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, preselect);
    return !folder.isEmpty();
}

bool TQtDialogSeam::Question(const QString &text, bool defaultYes)
{
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), displayText(text), QMessageBox::Yes | QMessageBox::No,
        QApplication::activeWindow());
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    showCentred(box);
    return box.clickedButton() == box.button(QMessageBox::Yes);
}
