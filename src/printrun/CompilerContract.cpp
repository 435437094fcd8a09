#include "printrun/CompilerContract.h"

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool CompilerExists(const QString &compilerFolder)
{
    return FileExists(compilerFolder + ResolveNameNoCase(compilerFolder, CompilerCheckName));
}

TCompilerCommand BuildCompilerCommand(const QString &compilerFolder, const QString &packagePath)
{
    TCompilerCommand command;
    const QString executable = compilerFolder + ResolveNameNoCase(compilerFolder, CompilerExeName);
    // A bare name would be looked up on the search path, and a relative one is resolved by the
    // system against the current directory anyway: name the file the presence check looked at.
    command.program = QDir::toNativeSeparators(
        QDir::isAbsolutePath(executable) ? executable : QDir::current().absoluteFilePath(executable));
    command.arguments = QStringList { packagePath };
    command.displayLine = compilerFolder + CompilerExeName + QStringLiteral(" \"") + packagePath + QLatin1Char('"');
    return command;
}

QString CompilerLogPath(const QString &compilerFolder)
{
    return compilerFolder + ResolveNameNoCase(compilerFolder, CompilerLogName);
}

QString CompilerTextLogPath(const QString &compilerFolder)
{
    return compilerFolder + ResolveNameNoCase(compilerFolder, CompilerTextLogName);
}

bool ReadCompilerLog(const QString &path, QStringList &lines)
{
    lines.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw EFileError::CannotOpen(path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError::CannotOpen(path);
    lines = SplitTextLines(bytes);
    return true;
}

bool LogReportsSuccess(const QStringList &lines)
{
    return !lines.isEmpty() && lines.first() == CompilerSuccessLine;
}

void DeleteCompilerTextLog(const QString &compilerFolder)
{
    QFile::remove(CompilerTextLogPath(compilerFolder));
}
