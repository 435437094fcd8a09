#include "cli/CliConfig.h"

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/ProgramLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

QString CommandLinePath(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
}

QString CommandLineFolder(const QString &folder)
{
    return IncludeTrailingPathDelimiter(CommandLinePath(folder));
}

QString LoadCliSettings(const TCliOptions &options, TCliSettings &settings)
{
    settings.programFolder = IncludeTrailingPathDelimiter(LocateProgramFolder());
    const QString file = options.settingsFile.isEmpty() ? settings.programFolder + QStringLiteral("Zembrix.ini")
                                                        : CommandLinePath(options.settingsFile);
    // The window writes a settings file at its first start; the batch command only reads one when it is there.
    if (options.settingsFile.isEmpty() && !FileExists(file)) {
        settings.values = TSettingsValues();
        settings.values.packageFolder = settings.values.compilerFolder = settings.programFolder;
        return QString();
    }
    // A pipe or a device there is no missing file: reading it is refused with its own message.
    if (!QFileInfo::exists(file))
        return QStringLiteral("--settings: no such file: %1").arg(file);
    try {
        settings.values = ReadSettingsValues(file, settings.programFolder);
    } catch (const EFileError &error) {
        return (options.settingsFile.isEmpty() ? QString() : QStringLiteral("--settings: ")) + error.Message();
    }
    return QString();
}

TEngineConfig EngineConfigFor(const TCliOptions &options, const TCliSettings &settings)
{
    TEngineConfig config;
    config.compilerFolder = options.compilerFolder.isEmpty()
        ? IncludeTrailingPathDelimiter(settings.values.compilerFolder)
        : CommandLineFolder(options.compilerFolder);
    config.logsFolder = options.logsFolder.isEmpty() ? settings.programFolder : CommandLineFolder(options.logsFolder);
    const int processors = std::max(1, QThread::idealThreadCount());
    if (options.jobs)
        config.compilers = *options.jobs == 0 ? processors : *options.jobs;
    else
        // As the window takes the setting: from 1 to the number of logical processors.
        config.compilers = std::clamp(settings.values.simultaneousCompilers, 1, processors);
    config.timeLimitSeconds = options.timeLimit.value_or(settings.values.compilerTimeLimit);
    config.wineCommand = options.wine.value_or(settings.values.wineCommand);
    config.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Nobody can mend the logs folder during a batch run: a package whose error log cannot be written fails with
    // the reason, and the others are still compiled.
    config.failWithoutLog = true;
    return config;
}
