#include "app/Unit1.h"
#include "platform/DesktopIdentity.h"
#include "platform/Fonts.h"
#include "platform/QtDialogSeam.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The user's data folder of an installed copy (~/.local/share/Zembrix) and the desktop entry the window
    // belongs to, for the desktop's icon and name.
    QApplication::setApplicationName(QStringLiteral("Zembrix"));
    QGuiApplication::setDesktopFileName(DesktopAppId());
    // The same pictures as the installed icon, built into the executable.
    QIcon icon;
    for (const int size : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    InstallFontSubstitutes();
    TQtDialogSeam dialogs;
    SetDialogs(&dialogs);

    TForm1 form;
    // Another program is using the program folder: the window has said so and ends unseen.
    if (form.ProgramFolderInUse()) {
        SetDialogs(nullptr);
        return 1;
    }
    // The task bar and the window list show the application's title; the caption reads "Zembrix".
    form.setWindowIconText(ApplicationTitle());
    form.show();
    const int result = app.exec();
    SetDialogs(nullptr);
    return result;
}
