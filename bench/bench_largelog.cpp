// The error log viewer on huge logs: from the View command to the first screen, the whole index, and memory.
//
// Run by hand: bench_largelog [megabytes...]   (default 200 1024), on a display or with QT_QPA_PLATFORM=offscreen.
// For each size, makes an error log of that size in a temporary folder (trace lines, CR LF, the first error at its
// very end), reads it once so that it is cached, and times a plain read of it (the median of three). Then, three
// times: opens it as the View command does (ShowErrorLogFile) and notes when the large view has painted its first
// screen and when its index is complete (with the highlight at the end found), and how far the program's memory rose
// above what it held before. Goals: first screen at most 0.3 s, the index at most 2x the plain read, memory at most
// 150 MB above before (for 1 GB). Each log is deleted after its rounds. Besides the time on the clock, the processor
// time the process used is given for the read and the index: on a machine shared with other work, the clock also
// counts the time the process waited for a processor.
#include "MemoryProbe.h"
#include "PaintProbe.h"
#include "logs/LargeLogView.h"
#include "logs/LogScanner.h"
#include "logs/ViewLog01.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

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
    const QByteArray end
        = "\r\nchapter9.html, line 17: ERROR: the element <p> is not closed\r\n\r\nhint: close it\r\n\r\ndone\r\n";
    return file.write(end) == end.size();
}

double processorSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double plainRead(const QString &path, double *processor = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    const double start = processorSeconds();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    while (file.read(buffer.data(), buffer.size()) > 0) { }
    if (processor)
        *processor = processorSeconds() - start;
    return clock.nsecsElapsed() / 1e9;
}

/// The index alone, built on this thread as the view's thread builds it: what the view's figure holds beyond waiting
/// for a processor.
double indexAlone(const QString &path, double *processor)
{
    QElapsedTimer clock;
    clock.start();
    const double start = processorSeconds();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    TLogScanner scanner;
    TLogLineIndex index;
    qint64 read = 0;
    while ((read = file.read(buffer.data(), buffer.size())) > 0) {
        scanner.Feed(QByteArrayView(buffer.constData(), read));
        scanner.AddTo(index);
    }
    scanner.Finish();
    scanner.AddTo(index);
    *processor = processorSeconds() - start;
    return clock.nsecsElapsed() / 1e9;
}

struct TRound
{
    double firstScreen = 0;
    double indexed = 0;
    double indexedProcessor = 0;
    double memoryMb = 0;
    bool highlighted = false;
};

TRound viewOnce(const QString &path)
{
    TRound round;
    QElapsedTimer clock;
    TPaintProbe probe(clock);
    QTimer poll;
    poll.setInterval(1);
    const qint64 before = ResidentKb();
    double startProcessor = 0;
    // Watches for the viewer only until it opens; from then on its own signals tell, so that the benchmark takes
    // nothing from the thread that indexes.
    const auto finish = [&](TViewLog *viewer) {
        TLargeLogView *view = viewer->LargeView();
        if (!probe.Painted() || view->Reading() || round.indexed > 0)
            return;
        round.firstScreen = probe.PaintedAtNs() / 1e9;
        round.indexed = clock.nsecsElapsed() / 1e9;
        round.indexedProcessor = processorSeconds() - startProcessor;
        round.highlighted = !view->HighlightedText().isEmpty();
        round.memoryMb = (PeakResidentKb() - before) / 1024.0;
        viewer->done(QDialog::Accepted);
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *viewer = qobject_cast<TViewLog *>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        poll.stop();
        TLargeLogView *view = viewer->LargeView();
        probe.Watch(view->viewport());
        QObject::connect(
            &view->LargeLog(), &TLargeLog::grown, viewer, [&, viewer] { finish(viewer); }, Qt::QueuedConnection);
        // Opened with its index complete already, or painted after the index completed.
        QTimer::singleShot(0, viewer, [&, viewer] { finish(viewer); });
        auto *again = new QTimer(viewer);
        again->setInterval(100);
        QObject::connect(again, &QTimer::timeout, viewer, [&, viewer] { finish(viewer); });
        again->start();
    });
    ResetPeakResident();
    poll.start();
    startProcessor = processorSeconds();
    clock.start();
    ShowErrorLogFile(QStringLiteral("Collected Works"), path);
    return round;
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    QList<qint64> sizes;
    for (int i = 1; i < app.arguments().size(); ++i)
        sizes << app.arguments().at(i).toLongLong();
    if (sizes.isEmpty())
        sizes = { 200, 1024 };
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    for (const qint64 megabytes : sizes) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Collected Works.err"));
        if (!writeLog(path, megabytes << 20)) {
            std::printf("cannot write the log\n");
            return 1;
        }
        plainRead(path);
        std::vector<double> alone;
        std::vector<double> aloneProcessor;
        std::vector<double> reads;
        std::vector<double> readsProcessor;
        std::vector<double> indexesProcessor;
        std::vector<double> firsts;
        std::vector<double> indexes;
        std::vector<double> memory;
        for (int i = 0; i < 3; ++i) {
            double processor = 0;
            reads.push_back(plainRead(path, &processor));
            readsProcessor.push_back(processor);
            alone.push_back(indexAlone(path, &processor));
            aloneProcessor.push_back(processor);
            const TRound round = viewOnce(path);
            if (!round.highlighted)
                std::printf("the first error was not highlighted\n");
            firsts.push_back(round.firstScreen);
            indexes.push_back(round.indexed);
            indexesProcessor.push_back(round.indexedProcessor);
            memory.push_back(round.memoryMb);
        }
        const double read = median(reads);
        std::printf("%lld MB: plain read %.3f s | first screen %.3f s (goal <= 0.3) | whole index %.3f s, %.2fx the "
                    "read (goal <= 2) | memory above before %.1f MB (goal <= 150 for 1 GB)\n",
            static_cast<long long>(megabytes), read, median(firsts), median(indexes), median(indexes) / read,
            *std::max_element(memory.begin(), memory.end()));
        std::printf("%lld MB, processor time: plain read %.3f s | whole index %.3f s, %.2fx the read\n",
            static_cast<long long>(megabytes), median(readsProcessor), median(indexesProcessor),
            median(indexesProcessor) / median(readsProcessor));
        std::printf("%lld MB, the index alone on one thread: %.3f s, %.2fx the read; processor time %.3f s, %.2fx\n",
            static_cast<long long>(megabytes), median(alone), median(alone) / read, median(aloneProcessor),
            median(aloneProcessor) / median(readsProcessor));
    }
    return 0;
}
