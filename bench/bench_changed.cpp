// What publish --changed costs in deciding what to compile, against the bare walk of the same tree that lists each
// file's size, times and inode (find -printf: the floor), side by side in one run.
//
// Run by hand from the build folder:  bench/bench_changed [--packages 10000] [--files 20] [--bytes 4096]
// A catalogue of PACKAGES books is made in a temporary folder, each in a folder of its own (Book/OEBPS/content.opf
// with FILES-1 chapters and style sheets). Measured, each as the median of three:
//   floor      find CATALOGUE -type f -printf '%s %T@ %C@ %i\n' >/dev/null
//   first      every package's inputs found, read and hashed, and recorded in a new ledger (what a first --changed
//              run adds to the compiles); its rate in MB/s (goal: the compiles plus hashing at 1 GB/s or faster)
//   no change  the ledger loaded and every package judged (goal: at most 2x the floor, 0 bytes of the books read:
//              this process's read bytes from /proc/self/io, the ledger's own bytes taken off)
//   1 % changed one file edited in 1 % of the books, then judged as above (goal: at most 2x the floor; the changed
//              books are then compiled, which is the compiler's time, not measured here)
//   memory     resident memory of the loaded ledger (goal: 100 MB for 100,000 packages: printed scaled)
// The recordings are dated an hour after the files were written, as a nightly run's are: stamps that new would be
// read again by the racy-time rule.
#include "MemoryProbe.h"
#include "platform/FileStat.h"
#include "printrun/InputLedger.h"
#include "printrun/PackageInputs.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Hour = 3600LL * 1000000000;

qint64 readChars()
{
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

bool makeCatalogue(const QString &root, int packages, int files, int bytes)
{
    const QByteArray filler(bytes, 'x');
    for (int p = 0; p < packages; ++p) {
        const QString book = u"%1/Book%2/OEBPS/"_s.arg(root).arg(p, 6, 10, QLatin1Char('0'));
        if (!QDir().mkpath(book + u"Text"_s) || !QDir().mkpath(book + u"Styles"_s))
            return false;
        QByteArray manifest;
        for (int f = 1; f < files; ++f) {
            const QString name = f % 5 == 0 ? u"Styles/s%1.css"_s.arg(f) : u"Text/c%1.xhtml"_s.arg(f);
            manifest += "<item href=\"" + name.toUtf8() + "\"/>";
            QFile file(book + name);
            if (!file.open(QIODevice::WriteOnly) || file.write("<html>" + filler + "</html>") < 0)
                return false;
        }
        QFile opf(book + u"content.opf"_s);
        if (!opf.open(QIODevice::WriteOnly)
            || opf.write("<package><manifest>" + manifest + "</manifest><spine/></package>") < 0)
            return false;
    }
    return true;
}

double timeFind(const QString &root)
{
    QElapsedTimer clock;
    clock.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(u"find"_s, { root, u"-type"_s, u"f"_s, u"-printf"_s, u"%s %T@ %C@ %i\\n"_s });
    find.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e9;
}

struct TJudged
{
    double seconds = 0;
    double cpuSeconds = 0; // this process's processor time: a busy machine disturbs it far less
    int unchanged = 0;
    qint64 booksRead = 0;
    qint64 processRead = 0;
};

TJudged judgeAll(const QString &ledgerPath, const QStringList &packages, const THash128 &compiler, bool record)
{
    TJudged result;
    const qint64 before = readChars();
    QElapsedTimer clock;
    clock.start();
    const std::clock_t cpu = std::clock();
    TInputLedger ledger;
    ledger.Open(ledgerPath, nullptr);
    TInputFinder finder;
    finder.SetClock([] { return NowNs() + Hour; });
    TChangeCheck check(ledger, finder, compiler, "wine");
    for (const QString &package : packages) {
        const TChangeVerdict verdict = check.Judge(package);
        if (verdict.unchanged)
            ++result.unchanged;
        else if (record && verdict.capture && verdict.capture->alwaysCompile.isEmpty())
            ledger.Record(package, check.RecordOf(*verdict.capture));
    }
    result.seconds = clock.nsecsElapsed() / 1e9;
    result.cpuSeconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
    result.booksRead = finder.BytesRead();
    result.processRead = readChars() - before - QFileInfo(ledgerPath).size();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({ { u"packages"_s, u"Books in the catalogue."_s, u"N"_s, u"10000"_s },
        { u"files"_s, u"Files per book, the package file included."_s, u"N"_s, u"20"_s },
        { u"bytes"_s, u"Bytes per content file."_s, u"N"_s, u"4096"_s } });
    parser.addHelpOption();
    parser.process(app);
    const int packages = parser.value(u"packages"_s).toInt();
    const int files = std::max(2, parser.value(u"files"_s).toInt());
    const int bytes = parser.value(u"bytes"_s).toInt();

    QTemporaryDir dir;
    const QString root = dir.filePath(u"catalogue"_s);
    std::printf("making %d books of %d files...\n", packages, files);
    std::fflush(stdout);
    if (!makeCatalogue(root, packages, files, bytes)) {
        std::fprintf(stderr, "cannot write the catalogue\n");
        return 1;
    }
    QStringList list;
    for (int p = 0; p < packages; ++p)
        list << u"%1/Book%2/OEBPS/content.opf"_s.arg(root).arg(p, 6, 10, QLatin1Char('0'));
    const THash128 compiler = HashBytes("the compiler");

    QList<double> floor;
    QList<double> first;
    QList<double> unchanged;
    QList<double> changed;
    QList<double> firstCpu;
    QList<double> unchangedCpu;
    QList<double> changedCpu;
    TJudged firstRun;
    TJudged noChange;
    TJudged somechanged;
    qint64 memoryKb = 0;
    for (int round = 0; round < 3; ++round) {
        const QString ledger = dir.filePath(u"Zembrix.ledger.%1"_s.arg(round));
        timeFind(root); // warm, as the other runs find it
        floor << timeFind(root);
        firstRun = judgeAll(ledger, list, compiler, true);
        first << firstRun.seconds;
        firstCpu << firstRun.cpuSeconds;
        // The heap in use, not the resident set: freed memory the allocator keeps would hide the ledger.
        const size_t heapBefore = mallinfo2().uordblks;
        {
            TInputLedger loaded;
            loaded.Open(ledger, nullptr);
            memoryKb = std::max<qint64>(memoryKb, qint64(mallinfo2().uordblks - heapBefore) / 1024);
        }
        noChange = judgeAll(ledger, list, compiler, true);
        unchanged << noChange.seconds;
        unchangedCpu << noChange.cpuSeconds;
        // 1 %: one chapter of every hundredth book gets a line more.
        for (int p = round; p < packages; p += 100) {
            QFile chapter(u"%1/Book%2/OEBPS/Text/c1.xhtml"_s.arg(root).arg(p, 6, 10, QLatin1Char('0')));
            if (chapter.open(QIODevice::Append))
                chapter.write("<!-- edit -->\n");
        }
        somechanged = judgeAll(ledger, list, compiler, true);
        changed << somechanged.seconds;
        changedCpu << somechanged.cpuSeconds;
    }
    const double floorSeconds = median(floor);
    const qint64 totalBytes = firstRun.booksRead;
    std::printf("%d books, %d files: %.1f MB\n", packages, packages * files, totalBytes / 1e6);
    std::printf("floor (find -printf)      %8.3f s\n", floorSeconds);
    std::printf("first run: find and hash  %8.3f s  %7.0f MB/s   (goal: 1000 MB/s or faster); processor %.3f s, "
                "%.0f MB/s\n",
        median(first), totalBytes / 1e6 / median(first), median(firstCpu), totalBytes / 1e6 / median(firstCpu));
    std::printf("no change: judge all      %8.3f s  %5.2fx floor  (goal: at most 2x), %d unchanged, books read %lld "
                "bytes, process read %lld bytes besides the ledger (goal: 0); processor %.3f s\n",
        median(unchanged), median(unchanged) / floorSeconds, noChange.unchanged,
        static_cast<long long>(noChange.booksRead), static_cast<long long>(noChange.processRead), median(unchangedCpu));
    std::printf("1 %% changed: judge all    %8.3f s  %5.2fx floor  (goal: at most 2x, plus the compiles), %d to "
                "compile; processor %.3f s\n",
        median(changed), median(changed) / floorSeconds, packages - somechanged.unchanged, median(changedCpu));
    std::printf("ledger in memory          %8.1f MB  (%.1f MB for 100,000 packages; goal: at most 100 MB)\n",
        memoryKb / 1024.0, memoryKb / 1024.0 * 100000.0 / packages);
    return 0;
}
