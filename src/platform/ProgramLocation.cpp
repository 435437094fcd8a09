#include "platform/ProgramLocation.h"

#include "platform/DesktopIdentity.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

// The installer's uninstaller, named by the build (packaging/windows).
#ifndef ZEMBRIX_UNINSTALLER
#define ZEMBRIX_UNINSTALLER "Uninstall.exe"
#endif

namespace {

const QString SettingsFileName = QStringLiteral("Zembrix.ini");

QString nativeFolder(const QString &folder)
{
    return IncludeTrailingPathDelimiter(QDir::toNativeSeparators(folder));
}

/// Whether a file can be created in `folder`, found by creating one: permission bits alone do not tell (a
/// read-only mount, the administrator who may write anywhere).
bool canWriteIn(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".zembrix-write-test-XXXXXX")));
    return probe.open();
}

} // namespace

QString InstalledTreeMarker()
{
#ifdef Q_OS_WIN
    // Windows does not let a user write beside an installed program, but Wine does: the layout decides, not a try.
    return QStringLiteral(ZEMBRIX_UNINSTALLER);
#else
    return DataFolderFromBinary() + QStringLiteral("/metainfo/") + DesktopAppId() + QStringLiteral(".metainfo.xml");
#endif
}

bool RunsFromInstalledTree(const QString &executableFolder)
{
    const QDir folder(executableFolder);
    if (FileExists(QDir::cleanPath(folder.filePath(InstalledTreeMarker()))))
        return true;
#ifdef Q_OS_WIN
    return false;
#else
    // The batch command, which a build server installs without the window, brings its own copyright file (the one
    // file of it that slimmed-down systems never leave out).
    return FileExists(
        QDir::cleanPath(folder.filePath(DataFolderFromBinary() + QStringLiteral("/doc/zembrix-cli/copyright"))));
#endif
}

QString ProgramFolderFor(const QString &executableFolder, const QString &userDataFolder)
{
    const bool ownFolder = !RunsFromInstalledTree(executableFolder)
        && (FileExists(QDir(executableFolder).filePath(SettingsFileName)) || canWriteIn(executableFolder));
    if (ownFolder)
        return nativeFolder(executableFolder);
    // Made here, so the settings file can be created in it at start-up; if it cannot be, that write reports it.
    QDir().mkpath(userDataFolder);
    return nativeFolder(userDataFolder);
}

QString LocateProgramFolder()
{
    return ProgramFolderFor(
        QCoreApplication::applicationDirPath(), QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}
