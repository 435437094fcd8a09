#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TSortedListModel;

/// The notice for `count` package files or folders left out because their names are no text here; empty for none.
QString UnnamableMessage(qsizetype count);

/// The file mask of package files.
QString PackageMask();

/// Makes `packages` a package queue: paths equal without regard to letter case are one package unless they lead to
/// two files (MayBeSameFile), so that "Book.opf" and "book.opf" are two packages where they are two files, and one
/// where the file system ignores case. AddPackages and ImportPackageFolder do this themselves.
void UsePackageIdentity(TSortedListModel &packages);

/// The path as the queue holds it: with native separators, so that one file is one entry whichever separator it
/// was spelled with ("C:/books/a.opf" from a file dialog and "C:\books\a.opf" from a folder search on Windows;
/// elsewhere a backslash is part of a name and stays).
QString QueuedPackagePath(const QString &path);

/// Adds every path (as QueuedPackagePath gives it) that `packages` does not hold yet (no entry equal to it without
/// regard to letter case that is the same file), each at its sorted place, in one merge. Of paths equal among
/// themselves the first is the one added. Returns the number added.
int AddPackages(TSortedListModel &packages, QStringList paths);

/// What a folder import found and added.
struct TFolderImport
{
    int found = 0;
    int added = 0;
    /// Package files and folders left out because their names are no text in the local encoding (FindFileNames).
    qsizetype unnamable = 0;
    /// The full paths (bytes) of the package files among them and below such folders.
    QList<QByteArray> unnamableFiles;
};

/// Searches `folder` for package files (letter case of the extension ignored), with all its subfolders when
/// `includeSubfolders` is on, and adds to `packages` every one not listed yet (the path being the folder the file
/// was found in followed by its name). A tree walk passes `status` its progress text and processes pending events
/// before each subfolder, so other commands can run meanwhile, and ends early once `stop` is set; the files found
/// until then are still added. Leaves the current directory at `folder`; a folder that cannot be entered is
/// reported by the search's message and adds nothing.
TFolderImport ImportPackageFolder(TSortedListModel &packages, const QString &folder, bool includeSubfolders,
    const std::function<void(const QString &)> &status, const bool &stop);
