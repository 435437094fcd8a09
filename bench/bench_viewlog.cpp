// Opening a large error log in the viewer against a bare text box showing the same text.
//
// Run by hand: bench_viewlog [megabytes] [rounds]   (defaults 10 and 7), on a display or with
// QT_QPA_PLATFORM=offscreen. Each round opens the viewer through ShowErrorLog (filled, highlighted, caret at the
// start, scrolled to the top, modal) until its box has painted, and shows a bare QPlainTextEdit of the box's size
// with the same text until it has painted; the two alternate so that both see the same machine. Medians are
// printed, with the ratio viewer / bare (the goal is at most 1.2). Reading the file is timed on its own.
//
// bench_viewlog files [rounds]: the View command's whole path on logs of 10 KB and 10 MB, from the click to the first
// paint of the log: as it was (the whole file read into a text, then shown in the box) against as it is now
// (ShowErrorLogFile, which decides between the box and the large view by the file's size and longest line: the box
// for 10 KB, the large view for 10 MB). The goal: no slower.
#include "PaintProbe.h"
#include "logs/ErrorLogs.h"
#include "logs/LargeLogView.h"
#include "logs/ViewLog01.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

/// A compiler log of about `bytes` characters: paragraphs of a few lines apart by empty lines, the first error
/// in the fourth paragraph (or, with `openEnded`, in the last one, with no empty line after it, so that the
/// highlight runs to the end of the text).
QString makeLog(qsizetype bytes, bool openEnded)
{
    QString text;
    text.reserve(bytes + 4096);
    text += u"[ERROR_FOUND]\r\nquarVEL ebook compiler, building package \"Collected Works.opf\"\r\n\r\n"_s;
    int paragraph = 0;
    while (text.size() < bytes) {
        ++paragraph;
        if (paragraph == 4 && !openEnded)
            text += u"chapter%1.html, line 17: ERROR: the element <p> is not closed before </div>\r\n"_s.arg(paragraph);
        for (int line = 0; line < 5; ++line)
            text += u"chapter%1.html: checked %2 links, %3 images, style sheet main.css resolved in %4 ms\r\n"_s
                        .arg(paragraph)
                        .arg(line * 7 + paragraph % 13)
                        .arg(line + 2)
                        .arg(paragraph % 97);
        text += u"\r\n"_s;
    }
    if (openEnded)
        text += u"summary: ERROR: the package could not be published\r\nno further output\r\n"_s;
    return text;
}

qint64 timeBare(const QString &text)
{
    QElapsedTimer clock;
    TPaintProbe probe(clock);
    clock.start();
    {
        QPlainTextEdit edit;
        edit.resize(521, 277);
        edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        probe.Watch(edit.viewport());
        edit.setPlainText(text);
        edit.show();
        while (!probe.Painted())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return probe.PaintedAtNs();
}

qint64 timeViewer(const QString &text)
{
    QElapsedTimer clock;
    TPaintProbe probe(clock);
    // Once the modal viewer runs, hook its box and close the viewer as soon as the box has painted.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *viewer = qobject_cast<TViewLog *>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        if (!viewer->property("probed").toBool()) {
            viewer->setProperty("probed", true);
            probe.Watch(viewer->findChild<QPlainTextEdit *>(u"Log"_s)->viewport());
        }
        if (probe.Painted()) {
            poll.stop();
            viewer->done(QDialog::Accepted);
        }
    });
    poll.start();
    clock.start();
    ShowErrorLog(u"Collected Works"_s, text);
    return probe.PaintedAtNs();
}

double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] / 1e6;
}

void compare(const char *title, const QString &text, int rounds)
{
    timeBare(text); // warm-up: fonts, style, allocator
    timeViewer(text);
    std::vector<qint64> bare, viewer;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(timeBare(text));
        viewer.push_back(timeViewer(text));
    }
    const double b = median(bare), v = median(viewer);
    std::printf("%-44s bare %8.1f ms   viewer %8.1f ms   ratio %.2f\n", title, b, v, v / b);
}

/// The View command from the click to the first paint of the viewer's log: `now` through ShowErrorLogFile (in the box
/// or the large view, as the command chooses), else as it was, reading the whole file into a text for the box first.
qint64 timeViewCommand(const QString &path, bool now)
{
    QElapsedTimer clock;
    TPaintProbe probe(clock);
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *viewer = qobject_cast<TViewLog *>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        if (!viewer->property("probed").toBool()) {
            viewer->setProperty("probed", true);
            if (viewer->LargeView())
                probe.Watch(viewer->LargeView()->viewport());
            else
                probe.Watch(viewer->findChild<QPlainTextEdit *>(u"Log"_s)->viewport());
        }
        if (probe.Painted()) {
            poll.stop();
            viewer->done(QDialog::Accepted);
        }
    });
    poll.start();
    clock.start();
    if (now)
        ShowErrorLogFile(u"Collected Works"_s, path);
    else
        ShowErrorLog(u"Collected Works"_s, ReadErrorLogText(path));
    return probe.PaintedAtNs();
}

int compareViewCommand(int rounds)
{
    QTemporaryDir dir;
    for (const qsizetype size : { qsizetype(10) << 10, qsizetype(10) << 20 }) {
        const QString path = dir.filePath(u"Collected Works.err"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeLog(size, false).toLocal8Bit()) < 0)
            return 1;
        file.close();
        timeViewCommand(path, false);
        timeViewCommand(path, true);
        std::vector<qint64> before, now;
        for (int round = 0; round < rounds; ++round) {
            before.push_back(timeViewCommand(path, false));
            now.push_back(timeViewCommand(path, true));
        }
        const double b = median(before), n = median(now);
        std::printf("View command, %6lld KB log: as it was %8.1f ms   now %8.1f ms   ratio %.2f\n",
            static_cast<long long>(size >> 10), b, n, n / b);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == u"files"_s)
        return compareViewCommand(args.size() > 2 ? args.at(2).toInt() : 7);
    const int megabytes = args.size() > 1 ? args.at(1).toInt() : 10;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 7;
    const qsizetype size = qsizetype(megabytes) * 1024 * 1024;

    const QString text = makeLog(size, false);
    std::printf("log of %lld characters, %d rounds, platform %s\n", static_cast<long long>(text.size()), rounds,
        qPrintable(QGuiApplication::platformName()));
    compare("first error early, one paragraph red", text, rounds);
    compare("first error last, red to the end", makeLog(size, true), rounds);

    // Reading the file: split into lines and joined with CR LF again.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Collected Works.err"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toLocal8Bit()) < 0)
        return 1;
    file.close();
    std::vector<qint64> reads;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const QString read = ReadErrorLogText(path);
        reads.push_back(clock.nsecsElapsed());
        if (read != text)
            return 2;
    }
    std::printf("%-44s %8.1f ms\n", "reading the file", median(reads));
    return 0;
}
