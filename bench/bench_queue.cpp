// Folder import at scale, run by hand (see run-queue-bench.sh): builds a tree of package files in a temporary
// folder, runs the main window offscreen, and clicks Add folder with the folder picker answered in code. It times
// the click until the list is filled and painted, side by side with `find DIR -type f -iname '*.opf' | sort -f` on
// the same tree, then the same folder added again (every file a duplicate), and reports the peak memory of the
// process with the whole tree queued.
#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/DialogSeam.h"
#include "platform/ListBox.h"
#include "support/SettingsVars.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// Answers the folder picker with one folder, every time; notices go to the console.
class TBenchDialogs final : public TDialogSeam
{
public:
    explicit TBenchDialogs(const QString &folder)
        : m_folder(folder)
    {
    }
    void Information(const QString &text) override { std::fprintf(stderr, "Information: %s\n", qPrintable(text)); }
    void ErrorReport(const QString &text) override { std::fprintf(stderr, "Error: %s\n", qPrintable(text)); }
    // The bench never opens the file picker, so this override hands back an empty list.
    QStringList OpenFiles(const QString &, const QString &) override { return {}; }
    // Ignores the caption and starting folder it is given and reports a choice made, so a click on
    // Add folder runs straight through without waiting for a person.
    bool BrowseForFolder(const QString &, const QString &, QString &folder) override
    {
        folder = m_folder;
        return true;
    }
    // Answers no to every question, whatever default the caller passes.
    bool Question(const QString &, bool) override { return false; }

private:
    QString m_folder;
};

// A publisher's library: folders of series under folders of publishers, each series folder holding its books
// (every tenth with its extension in capitals) and one file that is not a package.
int buildTree(const QString &root, int folders, int filesPerFolder)
{
    // At least 1, because it is used below both as a modulus and as a divisor. With 1000 folders
    // there are 10 publishers.
    const int publishers = std::max(1, folders / 100);
    int made = 0;
    for (int f = 0; f < folders; ++f) {
        // Remainder and quotient together are different for every f, so no two rounds share a
        // folder. With 10 publishers, f = 237 gives "Publisher 08/Series 024".
        const QString folder = QStringLiteral("%1/Publisher %2/Series %3")
                                   .arg(root)
                                   .arg(f % publishers + 1, 2, 10, QLatin1Char('0'))
                                   .arg(f / publishers + 1, 3, 10, QLatin1Char('0'));
        if (!QDir().mkpath(folder))
            qFatal("cannot create %s", qPrintable(folder));
        for (int b = 0; b < filesPerFolder; ++b) {
            // Runs on across folders, so each book's name is unique in the whole tree. With 100
            // files per folder, f = 2 and b = 9 give 210, which divides by 10 and so gets the
            // capital extension.
            const int number = f * filesPerFolder + b + 1;
            const QString name = QStringLiteral("%1/The Collected Works, Volume %2.%3")
                                     .arg(folder)
                                     .arg(number, 6, 10, QLatin1Char('0'))
                                     .arg(number % 10 == 0 ? QStringLiteral("OPF") : QStringLiteral("opf"));
            QFile file(name);
            // Opening for writing is enough to create the file; it stays empty and is closed when
            // `file` goes out of scope.
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot create %s", qPrintable(name));
            ++made;
        }
        // Left out of the returned count, so an import that took in this file would fail the count
        // checks in main.
        QFile other(folder + QStringLiteral("/cover.jpg"));
        if (!other.open(QIODevice::WriteOnly))
            qFatal("cannot create %s", qPrintable(other.fileName()));
    }
    return made;
}

// The shell pipeline the import is held against. The folder is passed as an argument, not spliced into the
// command text.
QProcess *startPipeline(const QString &root, bool keepOutput)
{
    // The caller owns the process and deletes it after waiting for its end.
    auto *process = new QProcess;
    // The timed runs throw the listing away, so reading it back is not part of their time; only
    // the counting run keeps it.
    if (!keepOutput)
        process->setStandardOutputFile(QProcess::nullDevice());
    // The first argument after the script becomes $0, which is why "sh" stands before the folder:
    // the folder then arrives as $1.
    process->start(QStringLiteral("sh"),
        { QStringLiteral("-c"), QStringLiteral("find \"$1\" -type f -iname '*.opf' | sort -f"), QStringLiteral("sh"),
            root });
    return process;
}

// The time includes starting the shell, find and sort, and the wait for them has no time limit.
double pipelineMs(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    QProcess *process = startPipeline(root, false);
    process->waitForFinished(-1);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    delete process;
    return ms;
}

// Counts the files as newlines, since find ends each path with one.
int pipelineLines(const QString &root)
{
    QProcess *process = startPipeline(root, true);
    process->waitForFinished(-1);
    const int lines = static_cast<int>(process->readAllStandardOutput().count('\n'));
    delete process;
    return lines;
}

// The click is handled before mouseClick returns, with the folder picker answered by
// TBenchDialogs, so the clock covers the import, the events it left behind and the painting.
double clickAddFolderMs(THotLabel *addFolder, TListBox *list)
{
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(addFolder, Qt::LeftButton);
    // Whatever the click left for the event loop, then the list painted at once.
    QCoreApplication::processEvents();
    list->RepaintNow();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's rounds in order. An even count averages the middle
// two: 10, 20, 30, 40 give 25. The list must not be empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Gives the number from one line of /proc/self/status; the key includes its colon. "VmRSS: 61440
// kB" gives 61440. The result is -1 when the file cannot be opened or has no such line.
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before QApplication is constructed, which is when Qt picks its platform plugin.
    // A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times a folder import of many package files."));
    parser.addHelpOption();
    const QCommandLineOption foldersOption(
        QStringLiteral("folders"), QStringLiteral("Folders of packages."), QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption filesOption(
        QStringLiteral("files"), QStringLiteral("Packages per folder."), QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Timed rounds (median shown)."),
        QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption parentOption(QStringLiteral("in"),
        QStringLiteral("Folder to build the tree in (default: the system's temporary folder)."),
        QStringLiteral("folder"));
    parser.addOptions({ foldersOption, filesOption, roundsOption, parentOption });
    parser.process(app);
    const int folders = parser.value(foldersOption).toInt();
    const int filesPerFolder = parser.value(filesOption).toInt();
    // At least one round, because median needs a value.
    const int rounds = std::max(1, parser.value(roundsOption).toInt());

    QTemporaryDir work(parser.isSet(parentOption) ? parser.value(parentOption) + QStringLiteral("/zembrix-bench-XXXXXX")
                                                  : QDir::tempPath() + QStringLiteral("/zembrix-bench-XXXXXX"));
    if (!work.isValid())
        qFatal("cannot create the temporary folder");
    const QString root = work.filePath(QStringLiteral("library"));
    // Lies beside the library, not inside it, so nothing written here can be counted as part of
    // the tree.
    const QString programFolder = work.filePath(QStringLiteral("program"));
    QDir().mkpath(programFolder);

    QElapsedTimer timer;
    timer.start();
    const int packages = buildTree(root, folders, filesPerFolder);
    std::printf("tree: %d package files in %d folders under %s (built in %.1f s)\n", packages, folders,
        qPrintable(root), static_cast<double>(timer.elapsed()) / 1000);
    const int listed = pipelineLines(root); // also warms the file system caches for both sides
    // Stops before anything is timed unless the pipeline finds exactly the files that were built;
    // otherwise the two sides would be compared on different work.
    if (listed != packages)
        qFatal("the pipeline listed %d files, expected %d", listed, packages);

    // A baseline for the later figures: VmRSS is the memory in use now, VmHWM its peak so far.
    // Both come in kB, hence the division by 1024.
    std::printf("memory before the window: %.1f MB (peak %.1f MB)\n", static_cast<double>(statusKb("VmRSS:")) / 1024,
        static_cast<double>(statusKb("VmHWM:")) / 1024);
    TBenchDialogs dialogs(root);
    // Must be in place before the first click, and `dialogs` must outlive its use; the pointer is
    // taken back at the end of main.
    SetDialogs(&dialogs);
    TForm1 form(nullptr, programFolder);
    // The packages lie two levels below the chosen folder, so an import without subfolders would
    // find none.
    IncludeSubfolders = true;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        qFatal("the main window was not shown");
    std::printf("memory with the window shown: %.1f MB (peak %.1f MB)\n",
        static_cast<double>(statusKb("VmRSS:")) / 1024, static_cast<double>(statusKb("VmHWM:")) / 1024);
    // Both widgets are found by object name, so these strings must match the names set in the main
    // window.
    auto *addFolder = form.findChild<THotLabel *>(QStringLiteral("hbAddFolder"));
    auto *list = form.findChild<TListBox *>(QStringLiteral("lbPackages"));

    QList<double> pipeline;
    QList<double> import;
    QList<double> again;
    for (int round = 0; round < rounds; ++round) {
        // Each round's first import starts from an empty list. The events are run here so that
        // work left over from clearing is not charged to the timings.
        list->Items()->Clear();
        QCoreApplication::processEvents();
        pipeline << pipelineMs(root);
        import << clickAddFolderMs(addFolder, list);
        if (list->Count() != packages)
            qFatal("the list holds %d entries, expected %d", list->Count(), packages);
        // The list is deliberately not cleared before this second click, so every file is already
        // there; the unchanged count checked next shows that no duplicate was added.
        again << clickAddFolderMs(addFolder, list);
        if (list->Count() != packages)
            qFatal("the list holds %d entries after adding again, expected %d", list->Count(), packages);
        std::printf("round %d: pipeline %.0f ms, import %.0f ms, again %.0f ms; memory %.1f MB (peak %.1f MB)\n",
            round + 1, pipeline.last(), import.last(), again.last(), static_cast<double>(statusKb("VmRSS:")) / 1024,
            static_cast<double>(statusKb("VmHWM:")) / 1024);
    }
    const double pipelineMedian = median(pipeline);
    const double importMedian = median(import);
    const double againMedian = median(again);
    // The locale is printed because it affects how sort compares names, and so the time the
    // imports are measured against. LC_ALL is looked up before LANG.
    std::printf("\nmedian of %d rounds (locale of the pipeline: %s)\n", rounds,
        qPrintable(qEnvironmentVariable("LC_ALL", qEnvironmentVariable("LANG", QStringLiteral("unset")))));
    std::printf("  find | sort -f           %8.0f ms\n", pipelineMedian);
    // A ratio above 1 means slower than the pipeline: 300 ms against 250 ms prints 1.20. The
    // second import is held against the same pipeline median.
    std::printf("  Add folder, empty list   %8.0f ms   ratio %.2f (goal <= 1.5)\n", importMedian,
        importMedian / pipelineMedian);
    std::printf(
        "  Add folder, all listed   %8.0f ms   ratio %.2f (goal <= 1.5)\n", againMedian, againMedian / pipelineMedian);
    // The peak covers the whole life of the process, including building the tree and reading the
    // listing in pipelineLines, not the imports alone.
    std::printf("  peak memory (VmHWM)      %8.1f MB   with %d queued (goal <= 60 MB)\n",
        static_cast<double>(statusKb("VmHWM:")) / 1024, list->Count());
    std::printf("  memory now (VmRSS)       %8.1f MB\n", static_cast<double>(statusKb("VmRSS:")) / 1024);
    SetDialogs(nullptr);
    return 0;
}
