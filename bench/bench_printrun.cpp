// A print run against a shell loop starting the same compiler as often, and the cost of one package in a long
// queue against a short one.
//
// Run by hand from the build folder:  bin/bench_printrun [count=2000] [large=20000] [rounds=3]
// on a display or with QT_QPA_PLATFORM=offscreen. The stand-in compiler is taken from ZEMBRIX_STANDIN or from
// beside this program and runs in its fast mode (QUARVEL_FAST), so what is measured is the cost of starting
// processes and everything the run does around them. Each round, in turn:
//   - the shell loop: /bin/sh starts the stand-in `count` times;
//   - a print run of `count` queued packages, from the click on "Publish ebooks" to the end of the run;
//   - a print run over a queue of `large` packages, stopped by Cancel once `count` of them are done, so that
//     every package measured is compiled with the long queue beneath it.
// Medians over the rounds are printed with the ratios: run / shell loop (goal at most 1.5) and the long queue's
// cost per package / the short one's (goal at most 1.2), the latter also in the processor time this program used.
// That processor time per package (all the program's threads, from the click to the run's end, not the compilers) is
// Zembrix's cost per package, as bench_journal and bench_errorlogindex give it too.
// For reference, the window's share of a package alone (the queue's top removal, its layout and repaint, one pass
// of the event loop) is measured too, with each queue.
#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/Fonts.h"
#include "platform/ListBox.h"
#include "support/SettingsVars.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

/// The processor time (user and system) of this process's children that have ended and been waited for, in ms.
double childrenProcessorMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/// Also gives the processor time of the loop: the shell and the compilers it started.
qint64 shellLoop(const QString &compiler, const QStringList &packages, double &processorMs)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments { u"-c"_s, u"for f in \"$@\"; do \"$0\" \"$f\"; done"_s, compiler };
    arguments += packages;
    const double before = childrenProcessorMs();
    QElapsedTimer timer;
    timer.start();
    shell.start(u"/bin/sh"_s, arguments);
    shell.waitForFinished(-1);
    const qint64 elapsed = timer.nsecsElapsed();
    processorMs = childrenProcessorMs() - before;
    return elapsed;
}

/// Queues `packages`, lets the window settle, clicks Publish and returns the time to the end of the run. With
/// `stopAfter`, the run is cancelled at the step after that many packages. `processorMs` gets the processor time of
/// this program meanwhile, `compilersMs` that of the compilers it started.
qint64 printRun(
    TForm1 &form, const QStringList &packages, int stopAfter, int &done, double &processorMs, double &compilersMs)
{
    auto *lbPackages = form.findChild<TListBox *>(u"lbPackages"_s);
    auto *hbPublish = form.findChild<THotLabel *>(u"hbPublish"_s);
    auto *progress = form.findChild<QProgressBar *>(u"ProgressBar1"_s);
    lbPackages->Items()->Clear();
    lbPackages->Items()->AddBatch(packages, true);
    form.UpdatePackageCommands();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const QMetaObject::Connection stop
        = QObject::connect(progress, &QProgressBar::valueChanged, &form, [&form, stopAfter](int value) {
              if (stopAfter > 0 && value == stopAfter)
                  form.hbCancelPrintRunClick();
          });
    const int before = lbPackages->Count();
    const std::clock_t processor = std::clock();
    const double children = childrenProcessorMs();
    QElapsedTimer timer;
    timer.start();
    emit hbPublish->clicked();
    // The run goes on in the event loop after the click.
    while (form.PrintRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 elapsed = timer.nsecsElapsed();
    // All of this program's threads (std::clock counts them so on Linux), not the compilers it started.
    processorMs = static_cast<double>(std::clock() - processor) * 1000.0 / CLOCKS_PER_SEC;
    compilersMs = childrenProcessorMs() - children;
    QObject::disconnect(stop);
    done = before - lbPackages->Count();
    return elapsed;
}

/// The run's step after a package without the compiler: remove the top entry, lay out and repaint the list, let
/// events run. Returns the time per package over `steps` packages of a queue of `packages`; `processorMs` gets the
/// processor time per package.
double windowStepMs(TForm1 &form, const QStringList &packages, int steps, double &processorMs)
{
    auto *lbPackages = form.findChild<TListBox *>(u"lbPackages"_s);
    lbPackages->Items()->Clear();
    lbPackages->Items()->AddBatch(packages, true);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::clock_t processor = std::clock();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < steps; ++i) {
        lbPackages->Items()->Delete(0);
        lbPackages->doItemsLayout();
        lbPackages->RepaintNow();
        QCoreApplication::processEvents();
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6 / steps;
    processorMs = static_cast<double>(std::clock() - processor) * 1000.0 / CLOCKS_PER_SEC / steps;
    lbPackages->Items()->Clear();
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QStringList args = QCoreApplication::arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 2000;
    const int large = std::max(count, args.size() > 2 ? args.at(2).toInt() : 20000);
    const int rounds = args.size() > 3 ? args.at(3).toInt() : 3;
    QString standin = qEnvironmentVariable("ZEMBRIX_STANDIN");
    if (standin.isEmpty())
        standin = QCoreApplication::applicationDirPath() + u"/zembrix-standin-compiler"_s;

    QTemporaryDir dir;
    const QString programFolder = dir.filePath(u"program"_s) + u"/"_s;
    const QString compilerFolder = dir.filePath(u"compiler"_s) + u"/"_s;
    const QString packageFolder = dir.filePath(u"packages"_s) + u"/"_s;
    for (const QString &folder : { programFolder, compilerFolder, packageFolder })
        QDir().mkpath(folder);
    const QString compiler = compilerFolder + u"quarvel.exe"_s;
    if (!QFile::copy(standin, compiler)) {
        std::fprintf(stderr, "cannot copy the stand-in from %s\n", qPrintable(standin));
        return 1;
    }
    QStringList packages;
    for (int i = 0; i < large; ++i) {
        const QString path = packageFolder + u"Book %1.opf"_s.arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        packages << path;
    }
    const QStringList shortQueue = packages.mid(0, count);
    qputenv("QUARVEL_FAST", "1");

    TForm1 form(nullptr, programFolder);
    CompilerFolder = compilerFolder;
    form.show();
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    std::vector<double> shellMs, shortMs, largeMs, stepShortMs, stepLargeMs, shortCpuMs, largeCpuMs;
    std::vector<double> shellAllCpuMs, shortAllCpuMs, stepShortCpuMs, stepLargeCpuMs;
    for (int round = 0; round < rounds; ++round) {
        int done = 0;
        double processor = 0;
        double compilers = 0;
        shellMs.push_back(static_cast<double>(shellLoop(compiler, shortQueue, processor)) / 1e6);
        shellAllCpuMs.push_back(processor);
        shortMs.push_back(static_cast<double>(printRun(form, shortQueue, 0, done, processor, compilers)) / 1e6);
        shortCpuMs.push_back(processor);
        shortAllCpuMs.push_back(processor + compilers);
        if (done != count)
            std::fprintf(stderr, "short run compiled %d of %d\n", done, count);
        largeMs.push_back(static_cast<double>(printRun(form, packages, count, done, processor, compilers)) / 1e6);
        largeCpuMs.push_back(processor);
        if (done != count)
            std::fprintf(stderr, "long queue's run compiled %d of %d\n", done, count);
        stepShortMs.push_back(windowStepMs(form, shortQueue, std::min(count, 1000), processor));
        stepShortCpuMs.push_back(processor);
        stepLargeMs.push_back(windowStepMs(form, packages, std::min(count, 1000), processor));
        stepLargeCpuMs.push_back(processor);
        std::printf("round %d: shell loop %.0f ms, run of %d %.0f ms, %d of a queue of %d %.0f ms\n", round + 1,
            shellMs.back(), count, shortMs.back(), count, large, largeMs.back());
        std::fflush(stdout);
    }
    const double shell = median(shellMs);
    const double shortRun = median(shortMs);
    const double largeRun = median(largeMs);
    std::printf("median of %d rounds, %d packages each: shell loop %.3f ms/start, print run %.3f ms/package "
                "(ratio %.2f, goal <= 1.5); with %d queued %.3f ms/package (ratio to %d queued %.2f, goal <= 1.2)\n",
        rounds, count, shell / count, shortRun / count, shortRun / shell, large, largeRun / count, count,
        largeRun / shortRun);
    std::printf("in processor time, the compilers included: shell loop %.3f ms/start, print run %.3f ms/package "
                "(ratio %.2f, goal <= 1.5)\n",
        median(shellAllCpuMs) / count, median(shortAllCpuMs) / count, median(shortAllCpuMs) / median(shellAllCpuMs));
    std::printf(
        "Zembrix's cost per package (processor time of the program, all its threads, not the compilers; less "
        "disturbed by a busy machine): %.3f ms/package with %d queued, %.3f ms with %d queued (ratio %.2f, goal "
        "<= 1.2)\n",
        median(shortCpuMs) / count, count, median(largeCpuMs) / count, large, median(largeCpuMs) / median(shortCpuMs));
    std::printf("the window's step alone (removal, layout, repaint, events): %.3f ms/package with %d queued, %.3f ms "
                "with %d queued (ratio %.2f); processor time %.3f / %.3f ms (ratio %.2f)\n",
        median(stepShortMs), count, median(stepLargeMs), large, median(stepLargeMs) / median(stepShortMs),
        median(stepShortCpuMs), median(stepLargeCpuMs), median(stepLargeCpuMs) / median(stepShortCpuMs));
    const bool errors = !QDir(programFolder).entryList({ u"*.err"_s }, QDir::Files).isEmpty();
    if (errors)
        std::printf("unexpected: error logs were written\n");
    form.close();
    return errors ? 1 : 0;
}
