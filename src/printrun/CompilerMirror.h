#pragma once
#include <QString>
#include <QStringList>

// Several compilers at once: the compiler writes its logs into its own folder, so each extra compiler runs from
// a mirror of that folder of its own. A mirror has the same tree of folders and the same files, hard-linked
// where the file system allows and copied where it does not, except the logs ("quarVel.log", "log.txt"). It is
// made once and brought up to date only when the compiler folder's listing has changed; making it never changes
// the compiler folder.

/// The folders `count` compilers run in: the compiler folder itself first, then `count` - 1 mirrors of it
/// under `cacheFolder`. Each ends in the native separator.
struct TCompilerFolders
{
    QStringList folders;
    /// Empty when every mirror is ready; otherwise why they could not be made (the list then holds only the
    /// compiler folder).
    QString problem;
};

/// Readies the folders for `count` compilers (count <= 1 gives just `compilerFolder`).
TCompilerFolders PrepareCompilerFolders(const QString &compilerFolder, int count, const QString &cacheFolder);

/// The listing a mirror is checked against: every file below `folder` (the logs left out) with its size and
/// modification time, one per line, in a fixed order.
QByteArray CompilerFolderListing(const QString &folder);
