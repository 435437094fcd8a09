#include "dialogs/OptionsDialog01.h"

#include "dialogs/ShellDialogs.h"
#include "platform/DialogSeam.h"
#include "printrun/CompilerContract.h"
#include "support/DialogCentring.h"
#include "support/DialogPlacement.h"
#include "support/FormPosition.h"
#include "support/SettingsVars.h"

#include <QApplication>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

TOptionsDialog::TOptionsDialog(QWidget *parent)
    : TFormDialog(parent)
{
    setupUi(this);
    // The caption's place was measured in the layout's own font; a label sizes itself to its caption, so
    // give it the room its text needs in the font actually used.
    Label1->resize(std::max(Label1->width(), Label1->sizeHint().width()), Label1->height());
    // A title bar without close box or system menu: the dialog closes through OK or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // A fixed size, so the window manager offers neither resizing nor maximising: the controls have fixed
    // places and would only sit in a corner of a larger window.
    setFixedSize(size());
    connect(hbPath, &THotLabel::clicked, this, &TOptionsDialog::hbPathClick);
    connect(cbIncludeSubfolders, &QCheckBox::toggled, this, &TOptionsDialog::cbIncludeSubfoldersClick);
    connect(hbOK, &QPushButton::clicked, this, &TOptionsDialog::hbOKClick);
    connect(hbCancel, &QPushButton::clicked, this, &TOptionsDialog::hbCancelClick);
}

void TOptionsDialog::showCompilerFolder()
{
    // The link is the only way to the folder picker: with no folder to show it keeps its "Browse" caption
    // rather than shrinking to nothing.
    if (!CompilerFolder.isEmpty())
        hbPath->setText(CompilerFolder);
}

void TOptionsDialog::hbPathClick()
{
    BrowseForFolderDialog.Title = QStringLiteral("Please select the quarVEL Folder.");
    BrowseForFolderDialog.Folder = CompilerFolder;
    if (!BrowseForFolder())
        return;
    const QString folder = BrowseForFolderDialog.Folder;
    if (folder.isEmpty())
        return;
    if (CompilerExists(folder)) {
        CompilerFolder = folder;
        showCompilerFolder();
    } else {
        Dialogs().Information(
            QStringLiteral("quarVEL could not be found in the folder you selected.\r\nPlease try another folder."));
    }
}

void TOptionsDialog::cbIncludeSubfoldersClick()
{
    IncludeSubfolders = cbIncludeSubfolders->isChecked();
}

void TOptionsDialog::hbOKClick()
{
    done(QDialog::Accepted);
}

void TOptionsDialog::hbCancelClick()
{
    done(QDialog::Rejected);
}

void TOptionsDialog::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        // The size is an outer size; the frame is not known before the window is on screen, so the frame of
        // the window we open over stands in for it.
        setFixedSize(OuterSize.shrunkBy(FrameMargins(this, parentWidget())));
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(CentredOnScreen(OuterSize, screen->geometry()));
        PassPositionAsFrame(this);
        cbIncludeSubfolders->setFocus();
    }
    TFormDialog::showEvent(event);
}

void ShowOptions()
{
    TOptionsDialog dialog(QApplication::activeWindow());
    dialog.showCompilerFolder();
    dialog.cbIncludeSubfolders->setChecked(IncludeSubfolders);
    dialog.exec();
}
