#include "platform/QtDialogSeam.h"

#include "platform/WindowFrame.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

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

// A message box centred on the screen by its frame. It takes its final size only in its own show event, so it is
// placed right after that, before the window system shows it, and with the position passed on as the frame's:
// placed before showing, a window manager would put the box's frame a title bar off, and the box off by the size
// it gained.
class TCentredMessageBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (event->spontaneous())
            return;
        move(centred(size().grownBy(FrameMargins(this, parentWidget()))));
        PassPositionAsFrame(this);
        // A guessed frame (another window's, or none) is put right once the real one is known.
        if (!FrameKnown(this))
            SettleFrame(this, [this] { return centred(OuterSize(this)); });
    }

private:
    QPoint centred(const QSize &outer) const
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return pos();
        // Halves dropped, and never before the screen's near edges.
        const QRect area = screen->geometry();
        return area.topLeft()
            + QPoint(
                std::max(0, (area.width() - outer.width()) / 2), std::max(0, (area.height() - outer.height()) / 2));
    }
};

} // namespace

void TQtDialogSeam::Information(const QString &text)
{
    TCentredMessageBox box(QMessageBox::Information, QStringLiteral("Information"), displayText(text), QMessageBox::Ok,
        QApplication::activeWindow());
    box.exec();
}

void TQtDialogSeam::ErrorReport(const QString &text)
{
    TCentredMessageBox box(
        QMessageBox::Critical, ApplicationTitle(), displayText(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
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
    TCentredMessageBox box(QMessageBox::Question, ApplicationTitle(), displayText(text),
        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}
