#include "app/Settings.h"

#include "platform/FileSystem.h"
#include "platform/StringList.h"
#include "support/IntParse.h"
#include "support/SettingsVars.h"

#include <algorithm>

namespace {

// A value is stored as the rest of one line. A folder name holding a line break (or a NUL, which ends
// the text when it is read back) would spill into lines of its own that the next read takes as settings
// of their own, the compiler folder among them. Such a value cannot be stored faithfully, so it is stored
// empty and the next start falls back to the program folder.
QString storableValue(const QString &value)
{
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return QString();
    }
    return value;
}

QString existingFolderOr(const QString &folder, const QString &fallback)
{
    return DirectoryExists(folder) ? folder : fallback;
}

} // namespace

QString SettingsFilePath()
{
    return ProgramFolder + QStringLiteral("Zembrix.ini");
}

void WriteSettingsFile(const QString &path)
{
    TStringList lines;
    lines.Add(QStringLiteral("Path=") + storableValue(PackageFolder));
    lines.Add(QStringLiteral("quarVelPath=") + storableValue(CompilerFolder));
    lines.Add(IncludeSubfolders ? QStringLiteral("IncludeSubfolders=True") : QStringLiteral("IncludeSubfolders=False"));
    // The optional keys only when set: a user who never sets them keeps the plain file.
    if (CompilerTimeLimit > 0)
        lines.Add(QStringLiteral("CompilerTimeLimit=") + QString::number(CompilerTimeLimit));
    if (!storableValue(WineCommand).isEmpty())
        lines.Add(QStringLiteral("WineCommand=") + WineCommand);
    if (SimultaneousCompilers > 1)
        lines.Add(QStringLiteral("SimultaneousCompilers=") + QString::number(SimultaneousCompilers));
    lines.Sort();
    lines.SaveToFile(path);
}

TSettingsValues ReadSettingsValues(const QString &path, const QString &programFolder)
{
    TStringList lines;
    lines.LoadFromFile(path);
    TSettingsValues values;
    values.packageFolder = existingFolderOr(lines.Value(QStringLiteral("Path")), programFolder);
    values.compilerFolder = existingFolderOr(lines.Value(QStringLiteral("quarVelPath")), programFolder);
    // The value is matched byte for byte: only "False" switches subfolders off, so that anything
    // unexpected keeps the default.
    values.includeSubfolders = lines.Value(QStringLiteral("IncludeSubfolders")) != QStringLiteral("False");
    // Optional keys: absent, unreadable or out of range gives the default.
    values.compilerTimeLimit = std::max(0, StrToIntDef(lines.Value(QStringLiteral("CompilerTimeLimit")), 0));
    values.wineCommand = lines.Value(QStringLiteral("WineCommand"));
    values.simultaneousCompilers = std::max(1, StrToIntDef(lines.Value(QStringLiteral("SimultaneousCompilers")), 1));
    return values;
}

void ReadSettingsFile(const QString &path)
{
    const TSettingsValues values = ReadSettingsValues(path, ProgramFolder);
    PackageFolder = values.packageFolder;
    CompilerFolder = values.compilerFolder;
    IncludeSubfolders = values.includeSubfolders;
    CompilerTimeLimit = values.compilerTimeLimit;
    WineCommand = values.wineCommand;
    SimultaneousCompilers = values.simultaneousCompilers;
}
