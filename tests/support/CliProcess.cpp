/*
 * Starts the batch command as a child process, feeds it input, collects both output streams and
 * splits them into lines on request. CliEnvironment prepares the variables that RunCli hands to
 * the child. RunCli keeps a fixed order of start, write, close input, wait and read; a run that
 * fails to start, crashes or overruns its time keeps exit code -1.
 */
#include "support/CliProcess.h"

#include <QProcess>

namespace {

QStringList linesOf(const QByteArray &bytes)
{
    QString text = QString::fromLocal8Bit(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break leaves an empty last piece: "a\nb\n" splits into "a", "b" and "". Only
    // that one goes, so a blank line before it stays.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString CliPath()
{
    return qEnvironmentVariable("ZEMBRIX_CLI");
}

QStringList TCliRun::ErrLines() const
{
    return linesOf(err);
}

QStringList TCliRun::OutLines() const
{
    return linesOf(out);
}

QProcessEnvironment CliEnvironment(const QString &cache)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // keys() returns a separate list of the names, so removing entries inside the loop does not
    // disturb it.
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("QUARVEL_")))
            environment.remove(name);
    }
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    return environment;
}

TCliRun RunCli(const QString &program, const QStringList &arguments, const QString &folder,
    const QProcessEnvironment &environment, const QByteArray &input, int timeoutMs)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start();
    TCliRun run;
    if (!process.waitForStarted(30000))
        return run;
    if (!input.isEmpty())
        process.write(input);
    // Gives the child its end of input; a program reading until then would otherwise wait for the
    // whole timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
