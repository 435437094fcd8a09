// Keeping a failing package's huge log as its error log, against copying the file with cp.
//
// Run by hand: bench_keeplog [megabytes] [rounds]   (defaults 1024 and 3; run it with 200 too). Makes a compiler log of
// that size (the stand-in's trace lines, CR LF) in a temporary folder (mind the free space: the log, its error log
// and cp's copy), reads it once so that every round finds it cached, then alternates cp and keeping it (judging its
// first line and copying it as an error log, as a print run does). Each of the two writes a file as large as the log
// into memory that the other has just given back (its file deleted right before), so that neither pays alone for
// memory the system hands out for the first time: on a virtual machine that costs several times the copy itself (a
// machine that hands freed memory back to its host after a few seconds does so too), and the warm-up before the
// rounds writes and deletes as much as a round does for the same reason. Printed
// for every round and as medians: the clock and the processor time of each, and their ratios against the goal, at
// most 1.3 from the first round on; the memory the keeping took above what the program held before (the goal: at
// most 20 MB). With a size of 200 MB or less the way it was kept before (reading the whole log into lines) is timed
// too. Everything made is deleted at the end.
#include "MemoryProbe.h"
#include "logs/ErrorLogCopy.h"
#include "logs/ErrorLogIndex.h"
#include "platform/StringList.h"
#include "printrun/CompilerContract.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

bool writeLog(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block = "[ERROR_FOUND]\r\nquarVEL ebook compiler, building package \"Collected Works.opf\"\r\n\r\n";
    qint64 written = 0;
    qint64 reference = 0;
    while (written < bytes) {
        while (block.size() < (1 << 20))
            block += "TRACE: pass 2, resolving reference " + QByteArray::number(++reference)
                + " of the package's link table\r\n";
        if (file.write(block) != block.size())
            return false;
        written += block.size();
        block.clear();
    }
    const QByteArray end = "\r\nchapter9.html, line 17: ERROR: the element <p> is not closed\r\n\r\nhint: close it\r\n";
    return file.write(end) == end.size();
}

void readThrough(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    while (file.read(buffer.data(), buffer.size()) > 0) { }
}

/// The first large write of a process runs far slower on some systems (measured: 1.2 s against 0.14 s for 200 MB
/// on a virtual machine's ext4, for a plain read and write loop as much as for the copy), and memory the system hands
/// out for the first time costs more than memory given back a moment before: paid once here, before the rounds, by
/// writing and deleting as much as a round writes, so that the rounds compare the copies themselves.
void warmUpWrites(const QString &folder, qint64 bytes)
{
    const QString path = folder + QStringLiteral("warm-up");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(1 << 20, 'x');
    for (qint64 written = 0; written < bytes; written += block.size())
        file.write(block);
    file.close();
    QFile::remove(path);
}

void settle()
{
    // Written pages out to disk between rounds, so that no round pays for the one before.
    QProcess::execute(QStringLiteral("sync"), {});
}

/// Processor time (user and system) used so far by this process, or by its children that have ended, in seconds.
double processorSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 megabytes = args.size() > 1 ? args.at(1).toLongLong() : 1024;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 3;

    QTemporaryDir dir;
    const QString compiler = dir.filePath(QStringLiteral("compiler/"));
    const QString program = dir.filePath(QStringLiteral("program/"));
    QDir().mkpath(compiler);
    QDir().mkpath(program);
    const QString log = compiler + QStringLiteral("quarVel.log");
    if (!writeLog(log, megabytes << 20)) {
        std::printf("cannot write the log\n");
        return 1;
    }
    const QString package = QStringLiteral("/books/Collected Works.opf");
    const QString copy = dir.filePath(QStringLiteral("cp-copy.log"));
    readThrough(log);
    warmUpWrites(program, megabytes << 20);
    settle();
    std::printf("log of %lld MB, %d rounds\n", static_cast<long long>(QFileInfo(log).size() >> 20), rounds);

    const QString errorLog = program + QStringLiteral("Collected Works.err");
    std::vector<double> cpTimes;
    std::vector<double> keepTimes;
    std::vector<double> cpProcessor;
    std::vector<double> keepProcessor;
    std::vector<qint64> keepMemory;
    for (int round = 0; round < rounds; ++round) {
        // Deleted right before the copy, after the written pages went out: memory given back a while ago may have
        // been handed back to the machine beneath, and taking it again would be counted as the copy's cost.
        settle();
        QFile::remove(errorLog);
        QElapsedTimer clock;
        const double cpBefore = processorSeconds(RUSAGE_CHILDREN);
        clock.start();
        if (QProcess::execute(QStringLiteral("cp"), { log, copy }) != 0) {
            std::printf("cp failed\n");
            return 1;
        }
        cpTimes.push_back(clock.nsecsElapsed() / 1e9);
        cpProcessor.push_back(processorSeconds(RUSAGE_CHILDREN) - cpBefore);

        settle();
        QFile::remove(copy);
        const qint64 before = ResidentKb();
        ResetPeakResident();
        const double keepBefore = processorSeconds(RUSAGE_SELF);
        clock.restart();
        if (JudgeCompilerLog(log) != TLogVerdict::Failure)
            return 2;
        const TKeptErrorLog kept = KeepCompilerLog(program, package, log);
        keepTimes.push_back(clock.nsecsElapsed() / 1e9);
        keepProcessor.push_back(processorSeconds(RUSAGE_SELF) - keepBefore);
        keepMemory.push_back(PeakResidentKb() - before);
        std::printf("round %d: cp %.3f s (processor %.3f s), keeping %.3f s (processor %.3f s): ratio %.2f, in "
                    "processor time %.2f (goal <= 1.3)\n",
            round + 1, cpTimes.back(), cpProcessor.back(), keepTimes.back(), keepProcessor.back(),
            keepTimes.back() / cpTimes.back(), keepProcessor.back() / cpProcessor.back());
        if (QFileInfo(kept.Path).size() != QFileInfo(log).size())
            return 3;
    }
    const auto verdict = [](double ratio) { return ratio <= 1.3 ? "met" : "MISSED"; };
    const double cp = median(cpTimes);
    const double keep = median(keepTimes);
    std::printf("medians of %d rounds:\n", rounds);
    std::printf("  %-38s %8.3f s\n", "cp", cp);
    std::printf("  %-38s %8.3f s   ratio %.2f (goal <= 1.3: %s)\n", "keeping it (judge + copy)", keep, keep / cp,
        verdict(keep / cp));
    // On a machine shared with other work the clock also counts waiting for a processor; the processor time does not.
    const double cpCpu = median(cpProcessor);
    const double keepCpu = median(keepProcessor);
    std::printf("  %-38s %8.3f s\n", "cp, processor time", cpCpu);
    std::printf("  %-38s %8.3f s   ratio %.2f (goal <= 1.3: %s)\n", "keeping it, processor time", keepCpu,
        keepCpu / cpCpu, verdict(keepCpu / cpCpu));
    const double firstRatio = keepTimes.front() / cpTimes.front();
    const double firstCpuRatio = keepProcessor.front() / cpProcessor.front();
    std::printf("  %-38s ratio %.2f (%s), in processor time %.2f (%s)\n", "the first round", firstRatio,
        verdict(firstRatio), firstCpuRatio, verdict(firstCpuRatio));
    std::printf("  %-38s %8.1f MB (goal <= 20)\n", "memory above before, peak",
        *std::max_element(keepMemory.begin(), keepMemory.end()) / 1024.0);

    if (megabytes <= 200) {
        // As it was kept before: the whole log read into lines, then written out.
        QFile::remove(errorLog);
        settle();
        const qint64 before = ResidentKb();
        ResetPeakResident();
        const double processorBefore = processorSeconds(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        QStringList lines;
        ReadCompilerLog(log, lines);
        KeepErrorLog(program, package, lines);
        const double whole = clock.nsecsElapsed() / 1e9;
        std::printf("  %-38s %8.3f s   processor %.3f s, memory above before %.1f MB\n",
            "before: whole log read into lines", whole, processorSeconds(RUSAGE_SELF) - processorBefore,
            (PeakResidentKb() - before) / 1024.0);
    }
    QFile::remove(errorLog);
    return 0;
}
