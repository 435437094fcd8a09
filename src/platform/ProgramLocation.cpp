#include "platform/ProgramLocation.h"

#include "platform/DesktopIdentity.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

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

bool RunsFromInstalledTree(const QString &executableFolder)
{
    // The window's install brings its metainfo file; the batch command, which a build server installs without the
    // window, brings its own copyright file (the one file of it that slimmed-down systems never leave out).
    const QString data = QDir(executableFolder).filePath(DataFolderFromBinary());
    return FileExists(
               QDir::cleanPath(data + QStringLiteral("/metainfo/") + DesktopAppId() + QStringLiteral(".metainfo.xml")))
        || FileExists(QDir::cleanPath(data + QStringLiteral("/doc/zembrix-cli/copyright")));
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
    return ProgramFolderFor(QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}
