/*
 * Turns a compiler folder and a package path into a process to start, and reads back the log that
 * tells the outcome. BuildCompilerCommand makes the central choice between a native executable,
 * the .exe started directly and the .exe under Wine; the other functions that take a command go by
 * its fields. PrepareCompilerRun builds the same command without a package to see whether a run
 * can start, while PathProblemForCompiler tests each package against a command already built.
 * Refusals come back as message text, an absent log as false, and an unreadable one as an
 * exception.
 */
#include "printrun/CompilerContract.h"

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/TextLines.h"
#include "printrun/WindowsProgram.h"
#include "printrun/Wine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The executable "quarvel" of `compilerFolder` (in any letter case), or empty when there is none.
QString NativeCompiler(const QString &compilerFolder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(compilerFolder)
    return QString();
#else
    const QString path = compilerFolder + ResolveNameNoCase(compilerFolder, CompilerNativeName);
    const QFileInfo info(path);
    // A folder of that name, or a file without execute permission, does not count, so the caller
    // falls back to the .exe.
    return info.isFile() && info.isExecutable() ? path : QString();
#endif
}

// A bare name would be looked up on the search path, and a relative one is resolved by the system
// against the current directory anyway: name the file the presence check looked at.
QString FullPath(const QString &path)
{
    // The current directory is read at this moment, so a command already built keeps naming the
    // same file if the directory changes later.
    return QDir::toNativeSeparators(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

} // namespace

bool CompilerExists(const QString &compilerFolder)
{
    return FileExists(compilerFolder + ResolveNameNoCase(compilerFolder, CompilerCheckName))
        || !NativeCompiler(compilerFolder).isEmpty();
}

TCompilerCommand BuildCompilerCommand(
    const QString &compilerFolder, const QString &packagePath, const QString &wineCommand)
{
    TCompilerCommand command;
    const QString native = NativeCompiler(compilerFolder);
    // When neither file exists this still yields a path, and no error is raised here;
    // CompilerExists is what tells presence.
    command.compiler
        = FullPath(native.isEmpty() ? compilerFolder + ResolveNameNoCase(compilerFolder, CompilerExeName) : native);
    command.program = command.compiler;
    command.arguments = QStringList { packagePath };
    // This keeps the folder as given and the fixed spelling of the .exe even when a native
    // compiler or Wine is started; `program` and `arguments` hold the real call.
    command.displayLine = compilerFolder + CompilerExeName + QStringLiteral(" \"") + packagePath + QLatin1Char('"');
#ifndef Q_OS_WIN
    // A native compiler is not examined. An .exe for which no machine value is found stays Direct
    // and is started as it is.
    if (native.isEmpty()) {
        if (const std::optional<quint16> machine = WindowsProgramMachine(command.compiler)) {
            command.kind = TCompilerKind::Wine;
            command.machine = *machine;
            // Without Wine the bare name fails to start, visibly; the run's check refuses before that.
            const QString wine = FindWine(wineCommand);
            command.program = wine.isEmpty() ? QStringLiteral("wine") : wine;
            // The order matters: Wine takes the compiler as its first argument and passes the
            // package path on to it.
            command.arguments.prepend(command.compiler);
            command.environment = WineEnvironmentEntries();
            command.removedEnvironment = WineRemovedVariables();
        }
    }
#else
    Q_UNUSED(wineCommand)
#endif
    return command;
}

QProcessEnvironment CompilerProcessEnvironment(const TCompilerCommand &command)
{
    return ApplyEnvironment(QProcessEnvironment::systemEnvironment(), command.environment, command.removedEnvironment);
}

std::optional<QString> PrepareCompilerRun(const QString &compilerFolder, const QString &wineCommand)
{
    // The package path can be empty because only `kind` and `compiler` are used below, and neither
    // depends on it.
    const TCompilerCommand command = BuildCompilerCommand(compilerFolder, QString(), wineCommand);
    if (command.kind != TCompilerKind::Wine)
        return std::nullopt;
    // `command.program` cannot answer this, since it falls back to the bare name "wine" when no
    // launcher is found.
    if (FindWine(wineCommand).isEmpty()) {
        // A setting of nothing but spaces counts as unset and gets the general message instead of
        // one quoting a blank command.
        if (!wineCommand.trimmed().isEmpty()) {
            return QStringLiteral("quarVel.exe is a Windows program, and the Wine command set in Zembrix.ini "
                                  "(WineCommand=%1) was not found.")
                .arg(wineCommand);
        }
        return WineMissingMessage;
    }
    // The absolute path is tested, though the message shows the folder as it was given. Both
    // values go into one arg call, so a folder whose name contains "%2" is not filled in a second
    // time.
    if (const std::optional<QString> problem = WinePathProblem(command.compiler))
        return QStringLiteral(
            "Wine cannot start quarVel.exe from the folder %1. %2 Move the compiler to another folder.")
            .arg(compilerFolder, *problem);
    return std::nullopt;
}

// The file type is checked before the kind, so pipes and devices are refused for a Direct compiler
// too. A missing package or a folder passes that check and is left to the later steps.
std::optional<QString> PathProblemForCompiler(const TCompilerCommand &command, const QString &packagePath)
{
    // A pipe or a device named like a package would keep the compiler waiting for ever for its content.
    if (const QFileInfo package(packagePath); package.exists() && !package.isFile() && !package.isDir()) {
        return QStringLiteral("ERROR: The package is not a file but a pipe, a socket or a device, which quarVEL would "
                              "wait on for ever. Queue the package file itself.");
    }
    if (command.kind != TCompilerKind::Wine)
        return std::nullopt;
    const std::optional<QString> problem = WinePathProblem(packagePath);
    if (!problem)
        return std::nullopt;
    return QStringLiteral("ERROR: Wine cannot pass this package's path on to quarVel.exe, a Windows program. ")
        + *problem + QStringLiteral(" Rename or move the package, then queue it again.");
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
    // Cleared before anything can fail, so that neither a false return nor an exception leaves the
    // previous package's log with the caller.
    lines.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw EFileError::CannotOpen(path);
    // readAll returns whatever it got before a failure and does not signal it, so the file's error
    // state must be asked; otherwise a log cut short could be judged as complete.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError::CannotOpen(path);
    lines = SplitTextLines(bytes);
    return true;
}

bool LogReportsSuccess(const QStringList &lines)
{
    // first() needs a list that is not empty, hence the order of the tests. The comparison is
    // exact: a trailing space or another letter case makes the log a failure.
    return !lines.isEmpty() && lines.first() == CompilerSuccessLine;
}

void DeleteCompilerTextLog(const QString &compilerFolder)
{
    // The name is matched to the existing entry at the time of deletion, so a "LOG.TXT" left by
    // the compiler is the file removed.
    QFile::remove(CompilerTextLogPath(compilerFolder));
}
