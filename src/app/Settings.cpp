#include "app/Settings.h"

#include "platform/FileSystem.h"
#include "platform/StringList.h"
#include "support/SettingsVars.h"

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
    lines.Sort();
    lines.SaveToFile(path);
}

void ReadSettingsFile(const QString &path)
{
    TStringList lines;
    lines.LoadFromFile(path);
    PackageFolder = existingFolderOr(lines.Value(QStringLiteral("Path")), ProgramFolder);
    CompilerFolder = existingFolderOr(lines.Value(QStringLiteral("quarVelPath")), ProgramFolder);
    // The value is matched byte for byte: only "False" switches subfolders off, so that anything
    // unexpected keeps the default.
    IncludeSubfolders = lines.Value(QStringLiteral("IncludeSubfolders")) != QStringLiteral("False");
}
