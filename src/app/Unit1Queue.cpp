// Package queue commands of the main window: Add package(s), Add folder, Delete package(s).
#include "app/Unit1.h"

#include "dialogs/ShellDialogs.h"
#include "platform/DialogSeam.h"
#include "platform/FileSystem.h"
#include "queue/PackageDrop.h"
#include "queue/PackageQueue.h"
#include "support/SettingsVars.h"

#include <QLabel>

void TForm1::hbAddPackagesClick()
{
    OpenDialog1.FileName.clear();
    OpenDialog1.InitialDir = PackageFolder;
    if (!OpenDialog1.Execute() || OpenDialog1.Files.isEmpty())
        return;
    // A folder or a special file can be named in the dialog too; it is no package a compiler could read.
    const QStringList refused = PathsThatAreNoFiles(OpenDialog1.Files);
    QStringList files = OpenDialog1.Files;
    for (const QString &path : refused)
        files.removeOne(path);
    AddPackages(*lbPackages->Items(), files);
    // Also when every chosen file was listed already: the next dialog opens where the user last looked.
    PackageFolder = ExtractFilePath(OpenDialog1.FileName);
    UpdatePackageCommands();
    if (!refused.isEmpty())
        Dialogs().Information(NoFilesMessage(refused));
}

void TForm1::hbAddFolderClick()
{
    BrowseForFolderDialog.Title = QStringLiteral("Please select a folder to add.");
    BrowseForFolderDialog.Folder = PackageFolder;
    if (!BrowseForFolder())
        return;
    // Taken at once: the picker's record is shared, and a command run during the walk may use it again.
    const QString folder = BrowseForFolderDialog.Folder;
    if (folder.isEmpty())
        return;
    // Remembered before the search, whatever it finds.
    PackageFolder = folder;

    // The tree walk reports its progress to a label of its own that is never shown; the window keeps repainting
    // and answering meanwhile, and the new packages appear together when the walk ends.
    QLabel status;
    status.setVisible(false);
    bool stop = false;
    const auto report = [&](const QString &text) {
        status.setText(text);
        status.repaint();
        // Closing the window during a long walk ends the program: the walk stops rather than run on unseen.
        if (m_destroyed)
            stop = true;
    };
    const TFolderImport imported = ImportPackageFolder(*lbPackages->Items(), folder, IncludeSubfolders, report, stop);
    UpdatePackageCommands();
    if (imported.unnamable > 0)
        Dialogs().Information(UnnamableMessage(imported.unnamable));
}

void TForm1::hbDeletePackagesClick()
{
    // The queue belongs to the print run while one is going: the command is disabled then, and refuses too.
    if (PrintRunning() || lbPackages->Count() == 0)
        return;
    lbPackages->DeleteSelected();
    UpdatePackageCommands();
}
