// The cost of the error log index in a run of many failures, against the run itself.
//
// Run by hand from the build folder:  bin/bench_errorlogindex [count=10000]
// The stand-in compiler is taken from ZEMBRIX_STANDIN or from beside this program and runs in its fast mode
// (QUARVEL_FAST), so each package costs about what starting a process costs. All packages share one name in
// folders of their own ("Book <i>/OEBPS/content.opf") and none exists, so every one fails and every failure
// after the first needs a distinguished entry: the index's worst case.
//   - the run: the print step over `count` such packages, one after the other, from an empty program folder;
//   - the index alone: the same failures replayed in a fresh program folder, timing only the index's part of
//     each (bringing it up to date, choosing the entry, recording it); the error log files it checks for are
//     written between, untimed.
// Printed: both times, the index's time per failure, and the ratio index / run (goal: under 0.05).
#include "logs/ErrorLogIndex.h"
#include "printrun/PrintStep.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QString standin = qEnvironmentVariable("ZEMBRIX_STANDIN");
    if (standin.isEmpty())
        standin = QCoreApplication::applicationDirPath() + u"/zembrix-standin-compiler"_s;
    QTemporaryDir dir;
    const QString compiler = dir.filePath(u"compiler"_s) + u"/"_s;
    const QString runFolder = dir.filePath(u"run"_s) + u"/"_s;
    const QString replayFolder = dir.filePath(u"replay"_s) + u"/"_s;
    QDir().mkpath(compiler);
    QDir().mkpath(runFolder);
    QDir().mkpath(replayFolder);
    if (!QFile::copy(standin, compiler + u"quarvel.exe"_s)) {
        std::fprintf(stderr, "no stand-in compiler at %s\n", qPrintable(standin));
        return 1;
    }
    qputenv("QUARVEL_FAST", "1");
    const auto package = [&](int i) { return dir.filePath(u"Library/Book %1/OEBPS/content.opf"_s.arg(i)); };

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        if (PrintPackage(compiler, package(i), runFolder).Outcome != TPackageOutcome::Failed) {
            std::fprintf(stderr, "package %d did not fail\n", i);
            return 1;
        }
    }
    const qint64 run = timer.nsecsElapsed();

    qint64 index = 0;
    for (int i = 0; i < count; ++i) {
        timer.restart();
        TErrorLogIndex &logs = ErrorLogIndex(replayFolder);
        const QString entry = logs.EntryFor(package(i));
        index += timer.nsecsElapsed();
        QFile log(replayFolder + entry + u".err"_s);
        log.open(QIODevice::WriteOnly);
        log.write("log\r\n");
        log.close();
        timer.restart();
        logs.Record(entry, package(i));
        index += timer.nsecsElapsed();
    }

    const QFileInfo file(ErrorLogIndexPath(runFolder));
    std::printf("failures: %d (index file after the run: %lld bytes)\n", count, static_cast<long long>(file.size()));
    std::printf("run:   %.3f s (%.3f ms per package)\n", run / 1e9, run / 1e6 / count);
    std::printf("index: %.3f s (%.1f us per failure)\n", index / 1e9, index / 1e3 / count);
    std::printf("ratio index / run: %.4f (goal < 0.05)\n", double(index) / double(run));
    return 0;
}
