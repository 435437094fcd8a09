// The compiler as a Windows program through Wine: N packages the way a print run hands them over (ready
// the Wine session, then per package build the command, start it in its environment, wait, read and
// judge the log, delete "log.txt"), side by side with a shell loop that calls `wine quarvel.exe` N times
// against the same warm Wine server. The first package's cold start (no Wine server running yet) is
// measured on its own.
//
// Run by hand from the build folder:  bin/bench_wine [count=200] [batch=50]
// The Windows stand-in is taken from ZEMBRIX_STANDIN_WIN64 or from beside this program
// (zembrix-standin-compiler-win64.exe) and runs in its fast mode (QUARVEL_FAST), so what is measured is
// the cost of starting programs through Wine. Wine runs in a prefix of the benchmark's own
// (bench-wine-prefix beside this program; created on the first run, which takes a while), so stopping its
// server for the cold start touches nothing else. The two loops run in alternating batches so that load
// from other programs falls on both alike.

#include "printrun/Wine.h"
#include "printrun/CompilerContract.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct TCompileResult
{
    qint64 nanoseconds = 0;
    int printed = 0;
    int other = 0;
};

TCompileResult CompilePackages(const QString &compilerFolder, const QStringList &packages)
{
    TCompileResult result;
    QElapsedTimer timer;
    timer.start();
    QStringList lines;
    for (const QString &package : packages) {
        const TCompilerCommand command = BuildCompilerCommand(compilerFolder, package);
        QProcess process;
        process.setProgram(command.program);
        process.setArguments(command.arguments);
        process.setProcessEnvironment(CompilerProcessEnvironment(command));
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        process.waitForFinished(-1);
        if (ReadCompilerLog(CompilerLogPath(compilerFolder), lines) && LogReportsSuccess(lines))
            ++result.printed;
        else
            ++result.other;
        DeleteCompilerTextLog(compilerFolder);
    }
    result.nanoseconds = timer.nsecsElapsed();
    return result;
}

qint64 ShellLoop(const TCompilerCommand &command, const QStringList &packages)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    shell.setProcessEnvironment(CompilerProcessEnvironment(command));
    QStringList arguments { QStringLiteral("-c"),
        QStringLiteral("w=$0; e=$1; shift; for f in \"$@\"; do \"$w\" \"$e\" \"$f\"; done"), command.program,
        command.compiler };
    arguments += packages;
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("/bin/sh"), arguments);
    shell.waitForFinished(-1);
    return timer.nsecsElapsed();
}

void RunServerCommand(const QString &server, const QString &option)
{
    QProcess process;
    process.start(server, { option });
    process.waitForFinished(-1);
}

// Readies the session and returns the time it took, or -1 when Wine refused.
qint64 StartSession(const QString &wine)
{
    QElapsedTimer timer;
    timer.start();
    TWineSession session;
    QSignalSpy ready(&session, &TWineSession::Ready);
    session.Start(wine, 0x8664);
    if (!ready.wait(600000) || !ready.first().first().toString().isEmpty()) {
        std::fprintf(
            stderr, "Wine refused: %s\n", ready.isEmpty() ? "no answer" : qPrintable(ready.first().first().toString()));
        return -1;
    }
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 200;
    const int batch = args.size() > 2 ? args.at(2).toInt() : 50;
    QString standin = qEnvironmentVariable("ZEMBRIX_STANDIN_WIN64");
    if (standin.isEmpty())
        standin = QCoreApplication::applicationDirPath() + QStringLiteral("/zembrix-standin-compiler-win64.exe");
    const QString wine = FindWine(QString());
    const QString server = FindWineServer(wine);
    if (!QFile::exists(standin) || wine.isEmpty() || server.isEmpty() || count < 1 || batch < 1) {
        std::fprintf(stderr, "usage: bench_wine [count] [batch]; needs Wine and %s\n", qPrintable(standin));
        return 2;
    }
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QUARVEL_FAST", "1");
    const QString prefix = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-wine-prefix");
    qputenv("WINEPREFIX", QFile::encodeName(prefix));

    QTemporaryDir dir;
    const QString compilerFolder = dir.filePath(QStringLiteral("quarVEL/"));
    QDir().mkpath(compilerFolder);
    if (!QFile::copy(standin, compilerFolder + QStringLiteral("quarVel.exe")))
        return 2;
    QStringList packages;
    for (int i = 0; i < count; ++i) {
        const QString package = dir.filePath(QStringLiteral("Book %1.opf").arg(i, 4, 10, QLatin1Char('0')));
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly) || file.write("<package/>") < 0)
            return 2;
        packages << package;
    }
    const TCompilerCommand command = BuildCompilerCommand(compilerFolder, packages.first());
    if (command.kind != TCompilerKind::Wine)
        return 2;

    if (!QFileInfo::exists(prefix)) {
        std::printf("creating the benchmark's Wine prefix (once) ...\n");
        const qint64 created = StartSession(wine);
        if (created < 0)
            return 1;
        std::printf("prefix created and session ready in %.2f s\n", double(created) / 1e9);
    }
    // Cold: no Wine server for this prefix.
    RunServerCommand(server, QStringLiteral("-k"));
    RunServerCommand(server, QStringLiteral("-w"));
    const qint64 session = StartSession(wine);
    if (session < 0)
        return 1;
    const TCompileResult first = CompilePackages(compilerFolder, { packages.first() });
    const TCompileResult second = CompilePackages(compilerFolder, { packages.at(1 % count) });

    TCompileResult ours;
    qint64 shell = 0;
    for (int start = 0; start < count; start += batch) {
        const QStringList part = packages.mid(start, batch);
        const TCompileResult r = CompilePackages(compilerFolder, part);
        ours.nanoseconds += r.nanoseconds;
        ours.printed += r.printed;
        ours.other += r.other;
        shell += ShellLoop(command, part);
    }

    const double oursMs = double(ours.nanoseconds) / 1e6;
    const double shellMs = double(shell) / 1e6;
    std::printf("Wine: %s, prefix %s\n", qPrintable(wine), qPrintable(prefix));
    std::printf("cold start: session ready %.0f ms, then first package %.0f ms (a warm package: %.0f ms)\n",
        double(session) / 1e6, double(first.nanoseconds) / 1e6, double(second.nanoseconds) / 1e6);
    std::printf("%d packages, warm: ours %.0f ms (%.1f ms each, %d printed, %d not), shell loop %.0f ms (%.1f ms "
                "each)\n",
        count, oursMs, oursMs / count, ours.printed, ours.other, shellMs, shellMs / count);
    std::printf("ratio ours / shell loop: %.3f (goal at most 1.2)\n", oursMs / shellMs);
    // A whole run from a cold start: the session, the first package, and the other packages at the warm rate.
    const double run = double(session + first.nanoseconds) / 1e6 + oursMs * (count - 1) / count;
    std::printf(
        "a cold run of %d packages: %.0f ms = %.2f x the shell loop's %d calls\n", count, run, run / shellMs, count);
    return ours.other == 0 ? 0 : 1;
}
