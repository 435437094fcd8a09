// The cost of the error log index in a run of many failures, against the run itself; and what the error logs
// already in the program folder cost each package.
//
// Run by hand from the build folder:  bin/bench_errorlogindex [count=10000] [logs=10000] [packages=500] [rounds=5]
// The stand-in compiler is taken from ZEMBRIX_STANDIN or from beside this program and runs in its fast mode
// (QUARVEL_FAST), so each package costs about what starting a process costs. All packages share one name in
// folders of their own ("Book <i>/OEBPS/content.opf") and none exists, so every one fails and every failure
// after the first needs a distinguished entry: the index's worst case.
//   - the run: the print step over `count` such packages, one after the other, from an empty program folder;
//   - the index alone: the same failures replayed in a fresh program folder, timing only the index's part of
//     each (bringing it up to date, choosing the entry, recording it); the error log files it checks for are
//     written between, untimed.
//   - a folder of many logs: `packages` failures of packages of new names, each into a program folder that holds
//     `logs` error logs (with their index lines) and into one that holds none, the two taking turns package by
//     package so that both meet the same load; their medians over `rounds` rounds.
// Printed: both times, the index's time per failure, and the ratio index / run (goal: under 0.05); the cost per
// package with `logs` error logs there and with none, and their ratio (goal: at most 1.2).
#include "logs/ErrorLogIndex.h"
#include "printrun/PrintStep.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int earlierLogs = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    const int packages = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 500;
    const int rounds = argc > 4 ? std::max(1, QString::fromLocal8Bit(argv[4]).toInt()) : 5;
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

    // Error logs of earlier runs: files of their own names, each with its line in the index.
    const QString full = dir.filePath(u"full"_s) + u"/"_s;
    QDir().mkpath(full);
    {
        QByteArray lines;
        for (int i = 0; i < earlierLogs; ++i) {
            const QString entry = u"Earlier Title %1"_s.arg(i, 6, 10, QLatin1Char('0'));
            QFile log(full + entry + u".err"_s);
            log.open(QIODevice::WriteOnly);
            log.write("log\r\n");
            lines += entry.toUtf8() + '\t' + dir.filePath(u"Earlier/"_s + entry + u".opf"_s).toUtf8() + "\r\n";
        }
        QFile indexFile(ErrorLogIndexPath(full));
        indexFile.open(QIODevice::WriteOnly);
        indexFile.write(lines);
    }
    std::vector<double> fullMs, emptyMs;
    for (int round = 0; round < rounds; ++round) {
        const QString empty = dir.filePath(u"empty %1"_s.arg(round)) + u"/"_s;
        QDir().mkpath(empty);
        qint64 withLogs = 0;
        qint64 without = 0;
        for (int i = 0; i < packages; ++i) {
            // Packages of new names, so that each failure writes a log of a name not seen before.
            const QString title = dir.filePath(u"New/Title %1-%2.opf"_s.arg(round).arg(i));
            for (const bool intoFull : { i % 2 == 0, i % 2 != 0 }) {
                timer.restart();
                const TPackageResult result = PrintPackage(compiler, title, intoFull ? full : empty);
                (intoFull ? withLogs : without) += timer.nsecsElapsed();
                if (result.Outcome != TPackageOutcome::Failed) {
                    std::fprintf(stderr, "package %d did not fail\n", i);
                    return 1;
                }
            }
        }
        fullMs.push_back(double(withLogs) / 1e6 / packages);
        emptyMs.push_back(double(without) / 1e6 / packages);
        std::printf("round %d: %.3f ms per package with %d error logs there, %.3f ms with none\n", round + 1,
            fullMs.back(), earlierLogs, emptyMs.back());
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("median of %d rounds: %.3f ms per package with %d error logs, %.3f ms with none: ratio %.3f "
                "(goal <= 1.2)\n",
        rounds, median(fullMs), earlierLogs, median(emptyMs), median(fullMs) / median(emptyMs));
    return 0;
}
