// What the queue journal costs: a folder import of many package files and a print run of many packages, each
// timed with the journal following the queue and without it, side by side (the two alternate within each round).
//
// Run by hand from the build folder:  bin/bench_journal [--folders 1000] [--files 100] [--run 2000] [--rounds 3]
// (QT_QPA_PLATFORM=offscreen when there is no display). The stand-in compiler comes from ZEMBRIX_STANDIN or from
// beside this program and runs in its fast mode (QUARVEL_FAST). Printed: the medians and the ratio with / without
// for each, against its goal. The import is timed from the click to the list painted (what the user waits for;
// goal at most 1.05), and again to the journal written in full (its thread works on while the window answers; goal
// at most 1.5); the print run from the click to its end (goal at most 1.05). Beside each time, the processor time
// this program used meanwhile (all its threads, not the compilers), which a busy machine disturbs far less; for the
// print run, divided by its packages, that is Zembrix's cost per package, the same figure bench_printrun gives.
#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/DialogSeam.h"
#include "platform/ListBox.h"
#include "queue/QueueJournal.h"
#include "support/SettingsVars.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Answers the folder picker with one folder, every time; notices go to the console.
class TBenchDialogs final : public TDialogSeam
{
public:
    QString folder;
    void Information(const QString &text) override { std::fprintf(stderr, "Information: %s\n", qPrintable(text)); }
    void ErrorReport(const QString &text) override { std::fprintf(stderr, "Error: %s\n", qPrintable(text)); }
    QStringList OpenFiles(const QString &, const QString &) override { return {}; }
    bool BrowseForFolder(const QString &, const QString &, QString &chosen) override
    {
        chosen = folder;
        return true;
    }
    bool Question(const QString &, bool) override { return false; }
};

QStringList buildTree(const QString &root, int folders, int filesPerFolder)
{
    QStringList made;
    for (int f = 0; f < folders; ++f) {
        const QString folder = u"%1/Publisher %2/Series %3"_s.arg(root).arg(f % 10).arg(f, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            qFatal("cannot create %s", qPrintable(folder));
        for (int b = 0; b < filesPerFolder; ++b) {
            const QString name = u"%1/The Collected Works, Volume %2.opf"_s.arg(folder).arg(
                f * filesPerFolder + b, 6, 10, QLatin1Char('0'));
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create %s", qPrintable(name));
            made << name;
        }
    }
    return made;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

/// The processor time of this process so far, all its threads, in ms (std::clock counts it so on Linux).
double processorMs()
{
    return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

/// A time taken: as the clock on the wall runs, and as the processor worked for this process.
struct TTaken
{
    double wall = 0;
    double processor = 0;
};

/// Measures from its making to each call of Now().
class TStopwatch
{
public:
    TStopwatch()
        : m_processor(processorMs())
    {
        m_wall.start();
    }
    TTaken Now() const { return { static_cast<double>(m_wall.nsecsElapsed()) / 1e6, processorMs() - m_processor }; }

private:
    QElapsedTimer m_wall;
    double m_processor;
};

class TBench
{
public:
    TBench(TForm1 &form, const QString &journalPath)
        : m_form(form)
        , m_journalPath(journalPath)
        , m_list(form.findChild<TListBox *>(u"lbPackages"_s))
    {
    }

    void setJournal(bool on)
    {
        TQueueJournal *journal = m_form.QueueJournal();
        journal->Close();
        if (on) {
            if (!journal->Claim(m_journalPath))
                qFatal("cannot claim the journal");
            journal->Attach(m_list->Items());
        }
    }

    void settle()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    /// Click to the list painted; `written` gets click to the journal written in full (the same without it).
    TTaken import(int expected, TTaken &written)
    {
        m_list->Items()->Clear();
        settle();
        const TStopwatch watch;
        QTest::mouseClick(m_form.findChild<THotLabel *>(u"hbAddFolder"_s), Qt::LeftButton);
        QCoreApplication::processEvents();
        m_list->RepaintNow();
        const TTaken painted = watch.Now();
        m_form.QueueJournal()->Flush();
        written = watch.Now();
        if (m_list->Count() != expected)
            qFatal("the import queued %d, expected %d", m_list->Count(), expected);
        return painted;
    }

    TTaken run(const QStringList &packages)
    {
        m_list->Items()->Clear();
        m_list->Items()->AddBatch(packages, true);
        m_form.UpdatePackageCommands();
        settle();
        const TStopwatch watch;
        emit m_form.findChild<THotLabel *>(u"hbPublish"_s)->clicked();
        // Waiting for events, not polling for them: a loop that polls spends the processor while the compilers work,
        // and its time would be counted as the program's.
        while (m_form.PrintRunning() || m_list->Count() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return watch.Now();
    }

private:
    TForm1 &m_form;
    QString m_journalPath;
    TListBox *m_list;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption foldersOption(u"folders"_s, u"Folders of packages."_s, u"n"_s, u"1000"_s);
    const QCommandLineOption filesOption(u"files"_s, u"Packages per folder."_s, u"n"_s, u"100"_s);
    const QCommandLineOption runOption(u"run"_s, u"Packages in the print run."_s, u"n"_s, u"2000"_s);
    const QCommandLineOption roundsOption(u"rounds"_s, u"Rounds (medians shown)."_s, u"n"_s, u"3"_s);
    parser.addOptions({ foldersOption, filesOption, runOption, roundsOption });
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());

    QTemporaryDir work;
    const QString root = work.filePath(u"library"_s);
    const QString program = work.filePath(u"program"_s) + u"/"_s;
    const QString compiler = work.filePath(u"compiler"_s) + u"/"_s;
    QDir().mkpath(program);
    QDir().mkpath(compiler);
    QString standin = qEnvironmentVariable("ZEMBRIX_STANDIN");
    if (standin.isEmpty())
        standin = QCoreApplication::applicationDirPath() + u"/zembrix-standin-compiler"_s;
    if (!QFile::copy(standin, compiler + u"quarvel.exe"_s))
        qFatal("cannot copy the stand-in from %s", qPrintable(standin));
    qputenv("QUARVEL_FAST", "1");

    const QStringList tree = buildTree(root, parser.value(foldersOption).toInt(), parser.value(filesOption).toInt());
    const QStringList runQueue = tree.mid(0, parser.value(runOption).toInt());
    std::printf("%lld packages in the tree, %lld in the print run\n", static_cast<long long>(tree.size()),
        static_cast<long long>(runQueue.size()));

    TBenchDialogs dialogs;
    dialogs.folder = root;
    SetDialogs(&dialogs);
    TForm1 form(nullptr, program);
    CompilerFolder = compiler;
    IncludeSubfolders = true;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qFatal("the main window was not shown");
    TBench bench(form, program + TQueueJournal::FileName());

    // What each of the three measures took, with the journal and without.
    struct TSamples
    {
        QList<double> wall[2];
        QList<double> processor[2];
        void Add(bool with, TTaken taken)
        {
            wall[with] << taken.wall;
            processor[with] << taken.processor;
        }
    };
    TSamples painted, written, runs;
    qint64 journalBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first, so that neither always meets a warmer cache.
        for (const bool on : { round % 2 == 0, round % 2 != 0 }) {
            bench.setJournal(on);
            TTaken toWritten;
            painted.Add(on, bench.import(static_cast<int>(tree.size()), toWritten));
            written.Add(on, toWritten);
            if (on)
                journalBytes = QFileInfo(program + TQueueJournal::FileName()).size();
            runs.Add(on, bench.run(runQueue));
        }
        std::printf("round %d: import %.0f / %.0f ms, run %.0f / %.0f ms (with / without the journal)\n", round + 1,
            painted.wall[1].last(), painted.wall[0].last(), runs.wall[1].last(), runs.wall[0].last());
    }
    bench.setJournal(false);
    std::printf("\nmedians of %d rounds                with    without  ratio  goal     processor time: with  without  "
                "ratio\n",
        rounds);
    const auto row = [](const char *what, const TSamples &samples, double goal) {
        const double with = median(samples.wall[1]), without = median(samples.wall[0]);
        const double cpuWith = median(samples.processor[1]), cpuWithout = median(samples.processor[0]);
        std::printf("  %-30s %7.0f ms %7.0f ms  %.3f  <= %.2f  %19.0f ms %5.0f ms  %.3f\n", what, with, without,
            with / without, goal, cpuWith, cpuWithout, cpuWith / cpuWithout);
    };
    row(qPrintable(u"import of %1, list painted"_s.arg(tree.size())), painted, 1.05);
    row("the same, journal written", written, 1.5);
    row(qPrintable(u"print run of %1"_s.arg(runQueue.size())), runs, 1.05);
    std::printf("  journal after the import: %.1f MB\n", static_cast<double>(journalBytes) / 1e6);
    if (!runQueue.isEmpty()) {
        const double count = static_cast<double>(runQueue.size());
        std::printf("  Zembrix's cost per package (processor time of the program, all its threads, not the "
                    "compilers): %.3f ms with the journal, %.3f ms without\n",
            median(runs.processor[1]) / count, median(runs.processor[0]) / count);
    }
    SetDialogs(nullptr);
    return 0;
}
