// Compares starting the stand-in compiler N times through the compiler contract and RunAndWait
// (build the command, run, read and judge the log, delete "log.txt" - everything a print run does
// per package besides its window) with a shell loop that starts the same stand-in N times.
//
// Run by hand from the build folder:  bin/bench_runandwait [count=2000] [batch=100]
// The stand-in is taken from ZEMBRIX_STANDIN or from beside this program, and runs in its fast
// mode (QUARVEL_FAST), so the cost measured is the cost of starting processes. The two loops run
// in alternating batches so that load from other programs falls on both alike.

#include "printrun/CompilerContract.h"
#include "support/ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

static qint64 RunContractLoop(const QString &compilerFolder, const QStringList &packages, int &failures)
{
    QElapsedTimer timer;
    timer.start();
    QStringList lines;
    for (const QString &package : packages) {
        const TCompilerCommand command = BuildCompilerCommand(compilerFolder, package);
        RunAndWait(command.program, command.arguments, false);
        if (ReadCompilerLog(CompilerLogPath(compilerFolder), lines)) {
            if (!LogReportsSuccess(lines))
                ++failures;
            DeleteCompilerTextLog(compilerFolder);
        }
    }
    return timer.nsecsElapsed();
}

static qint64 RunShellLoop(const QString &compiler, const QStringList &packages)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments { QStringLiteral("-c"), QStringLiteral("for f in \"$@\"; do \"$0\" \"$f\"; done"), compiler };
    arguments += packages;
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("/bin/sh"), arguments);
    shell.waitForFinished(-1);
    return timer.nsecsElapsed();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 2000;
    const int batch = args.size() > 2 ? args.at(2).toInt() : 100;
    QString standin = qEnvironmentVariable("ZEMBRIX_STANDIN");
    if (standin.isEmpty())
        standin = QCoreApplication::applicationDirPath() + QStringLiteral("/zembrix-standin-compiler");

    QTemporaryDir dir;
    const QString compilerFolder = dir.filePath(QStringLiteral("compiler")) + QLatin1Char('/');
    const QString packageFolder = dir.filePath(QStringLiteral("packages")) + QLatin1Char('/');
    QDir().mkpath(compilerFolder);
    QDir().mkpath(packageFolder);
    const QString compiler = compilerFolder + QStringLiteral("quarvel.exe");
    if (!QFile::copy(standin, compiler)) {
        std::fprintf(stderr, "cannot copy the stand-in from %s\n", qPrintable(standin));
        return 1;
    }
    QStringList packages;
    for (int i = 0; i < count; ++i) {
        const QString path = packageFolder + QStringLiteral("book%1.opf").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        packages << path;
    }
    qputenv("QUARVEL_FAST", "1");

    // Batches of the two loops alternate, so that load from other programs falls on both alike.
    qint64 shellTotal = 0;
    qint64 contractTotal = 0;
    double bestBatchRatio = std::numeric_limits<double>::max();
    int failures = 0;
    for (qsizetype first = 0; first < packages.size(); first += batch) {
        const QStringList part = packages.mid(first, batch);
        const qint64 shell = RunShellLoop(compiler, part);
        const qint64 contract = RunContractLoop(compilerFolder, part, failures);
        shellTotal += shell;
        contractTotal += contract;
        bestBatchRatio = std::min(bestBatchRatio, static_cast<double>(contract) / static_cast<double>(shell));
    }
    std::printf("%d packages in batches of %d: shell loop %.0f ms (%.3f ms/start), RunAndWait + contract %.0f ms "
                "(%.3f ms/package), ratio %.2f (best batch %.2f)\n",
        count, batch, static_cast<double>(shellTotal) / 1e6, static_cast<double>(shellTotal) / 1e6 / count,
        static_cast<double>(contractTotal) / 1e6, static_cast<double>(contractTotal) / 1e6 / count,
        static_cast<double>(contractTotal) / static_cast<double>(shellTotal), bestBatchRatio);
    if (failures > 0)
        std::printf("unexpected: %d packages failed\n", failures);
    return failures > 0 ? 1 : 0;
}
