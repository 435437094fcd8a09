// Several compilers at once: a print run of `count` packages that each keep one core busy for `spin` ms (the
// stand-in's QUARVEL_SPIN_MS, so the figures are about cores), side by side in one run:
//   - Zembrix with 1, 2, ... up to the number of logical processors compilers at once, from the click on
//     "Publish ebooks" to the end of the run;
//   - xargs -P 2 starting the same stand-in from two folders of its own (each log in its own folder).
// Goals: 2 compilers take at most 0.55 x the time of 1, and at most 1.1 x the time of xargs -P 2.
// Also the cost of readying the mirrors for a compiler folder of 200 files: the first time, and again with the
// folder unchanged (goal under 5 ms).
//
// Run by hand from the build folder:  bin/bench_parallel [count=400] [spin=100]
// with QT_QPA_PLATFORM=offscreen (or on a display). The stand-in is taken from ZEMBRIX_STANDIN or from beside this
// program.
#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/ListBox.h"
#include "printrun/CompilerMirror.h"
#include "support/SettingsVars.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString installCompiler(const QString &standin, const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = folder + u"quarvel.exe"_s;
    QFile::copy(standin, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

double zembrixRun(const QString &root, const QString &compiler, const QStringList &packages, int compilers)
{
    SimultaneousCompilers = compilers;
    const QString program = root + u"program-%1/"_s.arg(compilers);
    QDir().mkpath(program);
    TForm1 form(nullptr, program);
    CompilerFolder = compiler;
    form.show();
    auto *queue = form.findChild<TListBox *>(u"lbPackages"_s);
    queue->Items()->AddBatch(packages, true);
    form.UpdatePackageCommands();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QElapsedTimer clock;
    clock.start();
    emit form.findChild<THotLabel *>(u"hbPublish"_s)->clicked();
    while (form.PrintRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    form.close();
    SimultaneousCompilers = 1;
    return seconds;
}

double xargsRun(const QString &first, const QString &second, const QStringList &packages)
{
    // Each of the two slots starts the copy in its own folder: {} alternates between the two compilers' jobs.
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString script = u"i=0; for f in \"$@\"; do i=$((i+1)); if [ $((i%2)) = 0 ]; then printf '%s\\0%s\\0' \"$A\" \"$f\"; "
                           "else printf '%s\\0%s\\0' \"$B\" \"$f\"; fi; done | xargs -0 -n 2 -P 2 sh -c '\"$0\" \"$1\"'"_s;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"A"_s, first);
    environment.insert(u"B"_s, second);
    shell.setProcessEnvironment(environment);
    QStringList arguments { u"-c"_s, script, u"sh"_s };
    arguments += packages;
    QElapsedTimer clock;
    clock.start();
    shell.start(u"/bin/sh"_s, arguments);
    shell.waitForFinished(-1);
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 400;
    const QByteArray spin = argc > 2 ? QByteArray(argv[2]) : QByteArray("100");
    QString standin = qEnvironmentVariable("ZEMBRIX_STANDIN");
    if (standin.isEmpty())
        standin = QDir(QCoreApplication::applicationDirPath()).filePath(u"zembrix-standin-compiler"_s);
    QTemporaryDir dir;
    const QString root = dir.path() + u"/"_s;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + u"cache"_s));
    qputenv("QUARVEL_FAST", "1");
    qputenv("QUARVEL_SPIN_MS", spin);

    const QString compiler = root + u"compiler/"_s;
    installCompiler(standin, compiler);
    QStringList packages;
    for (int i = 0; i < count; ++i) {
        const QString path = root + u"books/Book %1.opf"_s.arg(i, 4, 10, QLatin1Char('0'));
        QDir().mkpath(root + u"books"_s);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("<package/>");
        packages << path;
    }

    const int cores = std::max(1, QThread::idealThreadCount());
    std::printf("%d packages of %s ms CPU each, %d logical processors\n", count, spin.constData(), cores);
    QList<double> zembrix;
    for (int n = 1; n <= cores; ++n) {
        zembrix << zembrixRun(root, compiler, packages, n);
        std::printf("Zembrix, %d at once: %.2f s (%.2f x one compiler)\n", n, zembrix.last(), zembrix.last() / zembrix.first());
    }
    const QString first = installCompiler(standin, root + u"xargs-1/"_s);
    const QString second = installCompiler(standin, root + u"xargs-2/"_s);
    const double xargs = xargsRun(first, second, packages);
    std::printf("xargs -P 2 from two folders: %.2f s\n", xargs);
    if (zembrix.size() >= 2)
        std::printf("2 at once / 1 at once: %.3f (goal <= 0.55); 2 at once / xargs -P 2: %.3f (goal <= 1.1)\n",
            zembrix[1] / zembrix[0], zembrix[1] / xargs);

    // The mirrors' cost for a compiler folder of 200 files.
    const QString big = root + u"big-compiler/"_s;
    installCompiler(standin, big);
    for (int i = 0; i < 199; ++i) {
        QDir().mkpath(big + u"data/%1"_s.arg(i % 10));
        QFile file(big + u"data/%1/file%2.dat"_s.arg(i % 10).arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(4096, 'x'));
    }
    const QString cache = root + u"mirror-cache"_s;
    QElapsedTimer clock;
    clock.start();
    PrepareCompilerFolders(big, 2, cache);
    const double firstMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    double unchangedMs = 1e9;
    for (int i = 0; i < 5; ++i) {
        clock.restart();
        PrepareCompilerFolders(big, 2, cache);
        unchangedMs = std::min(unchangedMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("mirror of 200 files: first %.1f ms, unchanged %.2f ms (goal under 5 ms)\n", firstMs, unchangedMs);
    return 0;
}
