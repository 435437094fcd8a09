// The cost of the error log index in a run of many failures, against the run itself; and what the error logs
// already in the program folder cost each package.
//
// Run by hand from the build folder:  bin/bench_errorlogindex [count=10000] [logs=10000] [packages=500] [rounds=5]
// The stand-in compiler is taken from ZEMBRIX_STANDIN or from beside this program and runs in its fast mode
// (QUARVEL_FAST), so each package costs about what starting a process costs. All packages share one name in
// folders of their own ("Book <i>/OEBPS/content.opf") and none exists, so every one fails and every failure
// after the first needs a distinguished entry: the index's worst case.
//   - the run: the print step over `count` such packages, one after the other, from an empty program folder; its
//     last 1,000 packages against its first 1,000 (a tenth of the run each when it is shorter than 10,000);
//   - the index alone: the same failures replayed in a fresh program folder, timing only the index's part of
//     each (bringing it up to date, choosing the entry, recording it); the error log files it checks for are
//     written between, untimed.
//   - a folder of many logs: `packages` failures of packages of new names, each into a program folder that holds
//     `logs` error logs (with their index lines) and into one that holds none, the two taking turns package by
//     package so that both meet the same load; their medians over `rounds` rounds.
// Every comparison is printed twice: by the clock, and in processor time. Zembrix's cost per package is the processor
// time this program (all its threads, not the compiler it starts) spends on a package, as bench_printrun and
// bench_journal give it; on a shared machine the clock also counts waiting for a processor, the processor time does
// not. Printed: the index's time per failure and the ratio index / run (goal: under 0.05); the run's last packages
// against its first (goal: at most 1.1); the cost per package with `logs` error logs there and with none (goal: at
// most 1.1); and what the error log code did per package (folder listings, index reads, files opened, look-ups),
// which does not depend on the machine's load at all.
#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogNames.h"
#include "printrun/PrintStep.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

/// The processor time of this process so far, all its threads, in ns (std::clock counts it so on Linux).
qint64 processorNs()
{
    return static_cast<qint64>(static_cast<double>(std::clock()) * 1e9 / CLOCKS_PER_SEC);
}

/// A time taken: by the clock, and by the processor for this process.
struct TTaken
{
    qint64 wall = 0;
    qint64 processor = 0;
    TTaken &operator+=(const TTaken &other)
    {
        wall += other.wall;
        processor += other.processor;
        return *this;
    }
};

class TStopwatch
{
public:
    TStopwatch()
        : m_processor(processorNs())
    {
        m_wall.start();
    }
    TTaken Taken() const { return { m_wall.nsecsElapsed(), processorNs() - m_processor }; }

private:
    QElapsedTimer m_wall;
    qint64 m_processor;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char *verdict(double ratio, double goal)
{
    return ratio <= goal ? "met" : "MISSED";
}

/// The work per package, as one line.
void printWork(const char *what, const TErrorLogWork &work, int packages)
{
    std::printf("  %-34s listings %.3f (%.3f for their age), index reads %.3f, files opened %.3f, look-ups %.3f\n",
        what, double(work.FolderListings) / packages, double(work.AgedListings) / packages,
        double(work.IndexReads) / packages, double(work.FilesOpened) / packages, double(work.Lookups) / packages);
}

} // namespace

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

    // Each package of the run timed on its own, to compare its end with its start.
    std::vector<TTaken> steps;
    steps.reserve(count);
    const TErrorLogWork runBefore = ErrorLogNames(runFolder).Work();
    for (int i = 0; i < count; ++i) {
        const TStopwatch watch;
        const TPackageOutcome outcome = PrintPackage(compiler, package(i), runFolder).Outcome;
        steps.push_back(watch.Taken());
        if (outcome != TPackageOutcome::Failed) {
            std::fprintf(stderr, "package %d did not fail\n", i);
            return 1;
        }
    }
    const TErrorLogWork runWork = ErrorLogNames(runFolder).Work() - runBefore;
    TTaken runTotal;
    for (const TTaken &step : steps)
        runTotal += step;
    const qint64 run = runTotal.wall;

    QElapsedTimer timer;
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
    std::printf("run:   %.3f s (%.3f ms per package; Zembrix's cost per package, processor time: %.3f ms)\n", run / 1e9,
        run / 1e6 / count, runTotal.processor / 1e6 / count);
    std::printf("index: %.3f s (%.1f us per failure)\n", index / 1e9, index / 1e3 / count);
    std::printf("ratio index / run: %.4f (goal < 0.05: %s)\n", double(index) / double(run),
        verdict(double(index) / double(run), 0.05));
    // The run's end against its start: a failure must cost the same with thousands of error logs written before it.
    const int window = std::max(1, std::min(1000, count / 10));
    TTaken first;
    TTaken last;
    for (int i = 0; i < window; ++i) {
        first += steps[i];
        last += steps[count - window + i];
    }
    const double lastFirst = double(last.wall) / double(first.wall);
    const double lastFirstCpu = double(last.processor) / double(first.processor);
    std::printf("last %d packages / first %d: clock %.3f / %.3f ms per package, ratio %.3f (goal <= 1.1: %s); "
                "processor %.3f / %.3f ms, ratio %.3f (goal <= 1.1: %s)\n",
        window, window, last.wall / 1e6 / window, first.wall / 1e6 / window, lastFirst, verdict(lastFirst, 1.1),
        last.processor / 1e6 / window, first.processor / 1e6 / window, lastFirstCpu, verdict(lastFirstCpu, 1.1));
    printWork("the run's work per package:", runWork, count);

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
    std::vector<double> fullMs, emptyMs, fullCpuMs, emptyCpuMs, clockRatios, processorRatios;
    // The first failure in a folder reads its index and its names, once for as long as the program runs: paid here,
    // before the rounds (in an empty folder it costs next to nothing).
    PrintPackage(compiler, dir.filePath(u"New/Warm-up.opf"_s), full);
    const TErrorLogWork fullBefore = ErrorLogNames(full).Work();
    TErrorLogWork emptyWork;
    for (int round = 0; round < rounds; ++round) {
        const QString empty = dir.filePath(u"empty %1"_s.arg(round)) + u"/"_s;
        QDir().mkpath(empty);
        TTaken withLogs;
        TTaken without;
        for (int i = 0; i < packages; ++i) {
            // Packages of new names, so that each failure writes a log of a name not seen before.
            const QString title = dir.filePath(u"New/Title %1-%2.opf"_s.arg(round).arg(i));
            for (const bool intoFull : { i % 2 == 0, i % 2 != 0 }) {
                const TStopwatch watch;
                const TPackageResult result = PrintPackage(compiler, title, intoFull ? full : empty);
                (intoFull ? withLogs : without) += watch.Taken();
                if (result.Outcome != TPackageOutcome::Failed) {
                    std::fprintf(stderr, "package %d did not fail\n", i);
                    return 1;
                }
            }
        }
        emptyWork = emptyWork + ErrorLogNames(empty).Work();
        fullMs.push_back(double(withLogs.wall) / 1e6 / packages);
        emptyMs.push_back(double(without.wall) / 1e6 / packages);
        fullCpuMs.push_back(double(withLogs.processor) / 1e6 / packages);
        emptyCpuMs.push_back(double(without.processor) / 1e6 / packages);
        clockRatios.push_back(fullMs.back() / emptyMs.back());
        processorRatios.push_back(fullCpuMs.back() / emptyCpuMs.back());
        std::printf("round %d: %.3f ms per package with %d error logs there, %.3f ms with none; processor time %.3f / "
                    "%.3f ms\n",
            round + 1, fullMs.back(), earlierLogs, emptyMs.back(), fullCpuMs.back(), emptyCpuMs.back());
    }
    const TErrorLogWork fullWork = ErrorLogNames(full).Work() - fullBefore;
    // The ratio of each round, whose packages took turns: a machine whose load changes from round to round moves
    // both sides of it alike.
    const double clockRatio = median(clockRatios);
    const double processorRatio = median(processorRatios);
    std::printf("median of %d rounds, with %d error logs / with none (the ratio: the median of the rounds' ratios):\n",
        rounds, earlierLogs);
    std::printf("  clock:     %.3f / %.3f ms per package, ratio %.3f (goal <= 1.1: %s)\n", median(fullMs),
        median(emptyMs), clockRatio, verdict(clockRatio, 1.1));
    std::printf(
        "  processor: %.3f / %.3f ms per package, ratio %.3f (goal <= 1.1: %s)  <- Zembrix's cost per package\n",
        median(fullCpuMs), median(emptyCpuMs), processorRatio, verdict(processorRatio, 1.1));
    printWork("work per package, many logs there:", fullWork, packages * rounds);
    printWork("work per package, none there:", emptyWork, packages * rounds);
    return 0;
}
