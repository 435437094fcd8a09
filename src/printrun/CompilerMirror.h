#pragma once
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TFileLock;

// Several compilers at once: the compiler writes its logs into its own folder, so each extra compiler runs from
// a mirror of that folder of its own. A mirror has the same tree of folders and the same files, hard-linked
// where the file system allows and copied where it does not, except the logs ("quarVel.log", "log.txt"). It is
// made once and brought up to date only when the compiler folder's listing has changed; making it never changes
// the compiler folder.
//
// A compiler folder serves one print run at a time: two runs in one folder would each take the other's new log
// for its own. So a run holds every folder it compiles in locked ("Zembrix.lock" in the compiler folder, a lock
// file beside each mirror), whichever program runs it and whichever program folder names the compiler folder, and
// a folder held by another run is passed over for a mirror of its own. The system drops the locks with the process
// that held them, however it ended.

/// The file a run holds locked in the compiler folder while it compiles there. It is left out of every listing
/// and mirror.
inline const QString CompilerFolderLockName = QStringLiteral("Zembrix.lock");

/// Keeps a run's compiler folders to that run: released when the last copy goes.
using TCompilerFolderLocks = std::shared_ptr<const std::vector<std::unique_ptr<TFileLock>>>;

/// The folders `count` compilers run in: the compiler folder itself first, then mirrors of it under
/// `cacheFolder`; a folder that another run holds is replaced by a further mirror. Each mirror ends in the native
/// separator.
struct TCompilerFolders
{
    QStringList folders;
    /// Empty when every folder is ready; otherwise why mirrors could not be made. The list then holds one folder
    /// (the packages are compiled one at a time), or none at all when the compiler folder is in use by another run
    /// and no mirror could stand in for it: the run cannot start then.
    QString problem;
    /// Holds `folders` for the run; hand it on to the run (TPrintRunConfig::folderLocks), which lets go when it
    /// ends. A compiler folder that cannot be locked at all (it takes no new file) is passed over for a mirror
    /// too, and used unlocked, as the only folder, when no mirror can be made either.
    TCompilerFolderLocks locks;
};

/// Readies and locks the folders for `count` compilers (count <= 1 gives just `compilerFolder` when no other run
/// holds it).
TCompilerFolders PrepareCompilerFolders(const QString &compilerFolder, int count, const QString &cacheFolder);

/// The listing a mirror is checked against: every file below `folder` (the logs and the lock left out) with its size
/// and modification time, one per line, in a fixed order.
QByteArray CompilerFolderListing(const QString &folder);
