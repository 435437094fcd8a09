#include "app/Settings.h"

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/StringList.h"
#include "support/IntParse.h"
#include "support/SettingsVars.h"

#include <QDir>

#include <algorithm>
#include <optional>

namespace {

// A settings file holds a few lines. One that grew by junk is still read for the lines it holds, but a size no
// settings file reaches is refused: that is no settings file.
constexpr qint64 SettingsFileLimit = qint64 { 64 } << 20;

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

// Text read from the file holds this character where its bytes were no text in the local encoding.
bool holdsUndecodedBytes(const QString &value)
{
    return value.contains(QChar::ReplacementCharacter);
}

// The optional keys whose values are numbers, each with the least value it takes. A value that does not convert or
// lies below gives the default.
struct TNumberKey
{
    const char *name;
    int least;
};
constexpr TNumberKey NumberKeys[] = { { "CompilerTimeLimit", 0 }, { "SimultaneousCompilers", 1 } };

/// The value of the number key `key` in `lines`, or nothing when the line is absent or its value cannot be read.
std::optional<int> numberValue(const TStringList &lines, const TNumberKey &key)
{
    const std::optional<int> value = TryStrToInt(lines.Value(QLatin1String(key.name)));
    return value && *value >= key.least ? value : std::nullopt;
}

/// Adds to `lines` the user's lines of number keys in the file at `path` whose values cannot be read and that
/// `lines` does not set: the settings keep their defaults meanwhile, and a typing error stays in the file for the
/// user to see and mend instead of vanishing at the next exit. A file that cannot be read keeps nothing.
void keepUnreadableLines(const QString &path, TStringList &lines)
{
    TStringList old;
    try {
        if (!FileExists(path))
            return;
        old.LoadFromFile(path, SettingsFileLimit);
    } catch (const EFileError &) {
        return;
    }
    for (const TNumberKey &key : NumberKeys) {
        const QString name = QLatin1String(key.name);
        const int index = old.IndexOfName(name);
        if (index >= 0 && lines.IndexOfName(name) < 0 && !numberValue(old, key))
            lines.Add(old[index]);
    }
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
    keepUnreadableLines(path, lines);
    lines.Sort();
    lines.SaveToFile(path);
}

TSettingsValues ReadSettingsValues(const QString &path, const QString &programFolder)
{
    TStringList lines;
    lines.LoadFromFile(path, SettingsFileLimit);
    TSettingsValues values;
    values.packageFolder = existingFolderOr(lines.Value(QStringLiteral("Path")), programFolder);
    values.compilerFolder = existingFolderOr(lines.Value(QStringLiteral("quarVelPath")), programFolder);
    // The value is matched byte for byte: only "False" switches subfolders off, so that anything
    // unexpected keeps the default.
    values.includeSubfolders = lines.Value(QStringLiteral("IncludeSubfolders")) != QStringLiteral("False");
    // Optional keys: absent, unreadable or out of range gives the default (and the next write keeps an unreadable
    // line as it stands).
    values.compilerTimeLimit = numberValue(lines, NumberKeys[0]).value_or(0);
    values.simultaneousCompilers = numberValue(lines, NumberKeys[1]).value_or(1);

    values.wineCommand = lines.Value(QStringLiteral("WineCommand"));
    if (holdsUndecodedBytes(values.wineCommand)) {
        // A path whose bytes are no text here cannot be kept exactly (the file is written back as text), nor named
        // to the system: the user learns of it this once, since the next write leaves the line out.
        values.wineCommand.clear();
        values.notices << QStringLiteral("The line WineCommand in %1 holds bytes that are not text in this system's "
                                         "encoding, so Zembrix cannot use it: quarVEL is run through wine from the "
                                         "search path. The line is left out when Zembrix next saves its settings; "
                                         "write it again with the path of the Wine command to use.")
                              .arg(QDir::toNativeSeparators(path));
    }
    return values;
}

QStringList ReadSettingsFile(const QString &path)
{
    const TSettingsValues values = ReadSettingsValues(path, ProgramFolder);
    PackageFolder = values.packageFolder;
    CompilerFolder = values.compilerFolder;
    IncludeSubfolders = values.includeSubfolders;
    CompilerTimeLimit = values.compilerTimeLimit;
    WineCommand = values.wineCommand;
    SimultaneousCompilers = values.simultaneousCompilers;
    return values.notices;
}
