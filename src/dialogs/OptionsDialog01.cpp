#include "dialogs/OptionsDialog01.h"

#include "dialogs/ShellDialogs.h"
#include "platform/DialogSeam.h"
#include "printrun/CompilerContract.h"
#include "support/DialogCentring.h"
#include "support/DialogPlacement.h"
#include "support/FormPosition.h"
#include "support/SettingsVars.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QScreen>
#include <QShowEvent>
#include <QThread>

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
    // One compiler per logical processor at most: more would only wait for one another.
    ebSimultaneousCompilers->setRange(1, std::max(1, QThread::idealThreadCount()));
    // The row's captions take the room their text needs in the font used; the box and the second caption follow.
    Label2->resize(std::max(Label2->width(), Label2->sizeHint().width()), Label2->height());
    ebSimultaneousCompilers->move(std::max(ebSimultaneousCompilers->x(), Label2->geometry().right() + 5), ebSimultaneousCompilers->y());
    Label3->move(std::max(Label3->x(), ebSimultaneousCompilers->geometry().right() + 7), Label3->y());
    Label3->resize(std::max(Label3->width(), Label3->sizeHint().width()), Label3->height());
    connect(ebSimultaneousCompilers, &QSpinBox::valueChanged, this, &TOptionsDialog::ebSimultaneousCompilersChange);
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

void TOptionsDialog::ebSimultaneousCompilersChange()
{
    SimultaneousCompilers = ebSimultaneousCompilers->value();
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
    // A stored number beyond this machine's processors shows (and, once changed, stores) the most it can have.
    {
        const QSignalBlocker quiet(dialog.ebSimultaneousCompilers);
        dialog.ebSimultaneousCompilers->setValue(SimultaneousCompilers);
    }
    dialog.exec();
}
