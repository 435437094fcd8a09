// The fault soak at full size: 10,000 packages through the real main window while the stand-in compiler injects
// faults at random (see tests/soak/FaultSoak.h). Prints where every package ended and the program's resident
// memory after 1,000 packages and after all of them (goal: within 10 MB).
//
// Run by hand from the build folder:  bin/bench_faultsoak [count=10000] [seed=soak-1]
// with QT_QPA_PLATFORM=offscreen (or on a display). The stand-in is taken from ZEMBRIX_STANDIN or from beside this
// program.
#include "soak/FaultSoak.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const QByteArray seed = argc > 2 ? QByteArray(argv[2]) : QByteArray("soak-1");
    QString standin = qEnvironmentVariable("ZEMBRIX_STANDIN");
    if (standin.isEmpty())
        standin = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zembrix-standin-compiler"));
    QTemporaryDir dir;
    const TSoakResult soak = RunFaultSoak(dir.path(), standin, count, seed, 1000);
    const bool whole = soak.printed + soak.failed + soak.queued == count && soak.failedWithFile == soak.failed
        && soak.listed == soak.failed && soak.errorLogFiles == soak.failed;
    std::printf("%d packages in %.1f s: %d printed, %d failed (%d with entry and file), %d queued -> %s\n", count,
        static_cast<double>(soak.elapsedMs) / 1000.0, soak.printed, soak.failed, soak.failedWithFile, soak.queued,
        whole ? "every package in exactly one place" : "PACKAGES LOST OR COUNTED TWICE");
    const double growthMb = static_cast<double>(soak.rssAtEndKb - soak.rssAtMarkKb) / 1024.0;
    std::printf("resident memory: %.1f MB after 1,000 packages, %.1f MB after %d: %+.1f MB (goal within 10 MB)\n",
        static_cast<double>(soak.rssAtMarkKb) / 1024.0, static_cast<double>(soak.rssAtEndKb) / 1024.0, count, growthMb);
    return whole && growthMb <= 10.0 ? 0 : 1;
}
