// Start-up with many error logs against start-up with one.
//
// Run by hand: bench_startup [logs] [rounds]   (defaults 5000 and 9), on a display or with
// QT_QPA_PLATFORM=offscreen. Two program folders are made, one with `logs` error logs and one with a single log.
// Each round starts the program afresh on each folder in turn: a new process (this benchmark run with --child)
// that starts as the program does (application, fonts, dialogs, main window, show) and reports when both the
// window and its list of failed printings have painted. The time runs from just before the process is started,
// on the system's monotonic clock, which parent and child share. Medians are printed with the ratio many / one
// (the goal is at most 2.5), and, for reference, the same in one warm process, where only the window's own
// work is left.
#include "PaintProbe.h"
#include "app/Unit1.h"
#include "platform/Fonts.h"
#include "platform/ListBox.h"
#include "platform/QtDialogSeam.h"
#include "support/SettingsVars.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool makeLogs(const QTemporaryDir &dir, int count)
{
    const QByteArray log("[ERROR_FOUND]\r\n\r\nchapter1.html: ERROR: the element <p> is not closed\r\n\r\n");
    for (int i = 0; i < count; ++i) {
        // Names as packages get them: mixed case, digits, spaces and dots.
        QFile file(dir.filePath(u"Book %1 vol.%2 Part%3.err"_s.arg(i * 7919 % 10007).arg(i % 12).arg(i % 5)));
        if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
            return false;
    }
    return true;
}

/// Creates and shows the main window on `folder`; returns the monotonic time at which it has painted.
qint64 showMainWindow(const QString &folder, int expectedLogs)
{
    PackageFolder.clear();
    CompilerFolder.clear();
    IncludeSubfolders = true;
    QElapsedTimer clock;
    TPaintProbe windowProbe(clock);
    TPaintProbe listProbe(clock);
    clock.start();
    TForm1 form(nullptr, folder);
    windowProbe.Watch(form.centralWidget());
    auto *lbLogs = form.findChild<TListBox *>(u"lbLogs"_s);
    listProbe.Watch(lbLogs->viewport());
    form.show();
    while (!windowProbe.Painted() || !listProbe.Painted())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 paintedAt = monotonicNs();
    if (lbLogs->Count() != expectedLogs)
        qFatal("listed %d error logs, expected %d", lbLogs->Count(), expectedLogs);
    form.close();
    return paintedAt;
}

/// One start of the program in this process, as main() starts it; prints the time of the first paint.
int child(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    TQtDialogSeam dialogs;
    SetDialogs(&dialogs);
    const QStringList args = app.arguments();
    const qint64 paintedAt = showMainWindow(args.at(2), args.at(3).toInt());
    std::printf("%lld\n", static_cast<long long>(paintedAt));
    SetDialogs(nullptr);
    return 0;
}

qint64 timeFreshStart(const QString &folder, int expectedLogs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 startedAt = monotonicNs();
    process.start(QCoreApplication::applicationFilePath(), { u"--child"_s, folder, QString::number(expectedLogs) });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("the child start failed");
    return process.readAllStandardOutput().trimmed().toLongLong() - startedAt;
}

qint64 timeWarmStart(const QString &folder, int expectedLogs)
{
    const qint64 startedAt = monotonicNs();
    return showMainWindow(folder, expectedLogs) - startedAt;
}

double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1e6;
}

template <typename Timer>
void compare(const char *title, const QString &many, const QString &one, int count, int rounds, Timer time)
{
    time(one, 1); // warm-up: file caches, fonts, settings files written
    time(many, count);
    std::vector<qint64> manyTimes, oneTimes;
    for (int round = 0; round < rounds; ++round) {
        oneTimes.push_back(time(one, 1));
        manyTimes.push_back(time(many, count));
    }
    const double o = median(oneTimes), m = median(manyTimes);
    std::printf("%-34s 1 log %7.1f ms   %d logs %7.1f ms   ratio %.2f\n", title, o, count, m, m / o);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    QApplication app(argc, argv);
    InstallFontSubstitutes();
    TQtDialogSeam dialogs;
    SetDialogs(&dialogs);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 5000;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 9;

    QTemporaryDir many, one;
    if (!makeLogs(many, count) || !makeLogs(one, 1))
        return 1;
    std::printf("platform %s, %d rounds, medians\n", qPrintable(QGuiApplication::platformName()), rounds);
    compare("program start to first paint:", many.path(), one.path(), count, rounds, timeFreshStart);
    compare("window only, warm process:", many.path(), one.path(), count, rounds, timeWarmStart);
    SetDialogs(nullptr);
    return 0;
}
