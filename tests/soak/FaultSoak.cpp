/*
 * Lays out program, compiler and book folders, queues the packages in a real main window and
 * publishes them, turning the event loop until the run ends. Outcomes are gathered from the
 * packageFinished signal, then set beside what the lists and the program folder show. The fault
 * switches and the time limit are process-wide, so they are set before the window is made and
 * undone after it is destroyed.
 */
#include "soak/FaultSoak.h"

#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/FileSystem.h"
#include "platform/ListBox.h"
#include "printrun/PrintRun.h"
#include "support/SettingsVars.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

namespace {

// Returns 0 where the process status file cannot be read or has no VmRSS line.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmRSS:    5120 kB" this drops the six-character label and the padding, and takes
        // 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

TSoakResult RunFaultSoak(const QString &root, const QString &standin, int count, const QByteArray &seed, int mark)
{
    TSoakResult result;
    result.packages = count;
    const QString program = IncludeTrailingPathDelimiter(root) + QStringLiteral("program/");
    const QString compiler = IncludeTrailingPathDelimiter(root) + QStringLiteral("compiler/");
    const QString books = IncludeTrailingPathDelimiter(root) + QStringLiteral("books/");
    QDir().mkpath(program);
    QDir().mkpath(compiler);
    QDir().mkpath(books);
    QFile::copy(standin, compiler + QStringLiteral("quarvel.exe"));
    QFile::setPermissions(compiler + QStringLiteral("quarvel.exe"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QStringList packages;
    for (int i = 0; i < count; ++i) {
        // Five digits with leading zeros, so 7 gives "Book 00007.opf"; the unique name also gives
        // each failure its own log entry and file.
        const QString path = books + QStringLiteral("Book %1.opf").arg(i, 5, 10, QLatin1Char('0'));
        // The compiler only checks that the file exists (fast mode); every fifth is missing and fails for real.
        if (i % 5 != 4) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("<package/>");
        }
        // Queued whether the file was written or not; with 10 packages, numbers 4 and 9 are
        // missing.
        packages << path;
    }

    qputenv("QUARVEL_FAST", "1");
    qputenv("QUARVEL_CHAOS", seed);
    const int previousLimit = CompilerTimeLimit;
    CompilerTimeLimit = 1;
    {
        TForm1 form(nullptr, program);
        CompilerFolder = compiler;
        form.show();
        auto *queue = form.findChild<TListBox *>(QStringLiteral("lbPackages"));
        auto *logs = form.findChild<TListBox *>(QStringLiteral("lbLogs"));
        queue->Items()->AddBatch(packages, true);
        form.UpdatePackageCommands();

        // Sets of paths, so a package reported twice with one outcome counts once, while one
        // reported with both outcomes counts in each and raises the sum.
        QSet<QString> printed;
        QSet<QString> failed;
        QObject::connect(form.PrintRun(), &TPrintRun::packageFinished, &form, [&](const TPackageResult &done) {
            (done.Outcome == TPackageOutcome::Printed ? printed : failed).insert(done.PackagePath);
            // If the sum never equals mark, rssAtMarkKb stays 0.
            if (printed.size() + failed.size() == mark)
                result.rssAtMarkKb = residentKb();
        });
        QElapsedTimer clock;
        clock.start();
        emit form.findChild<THotLabel *>(QStringLiteral("hbPublish"))->clicked();
        // WaitForMoreEvents sleeps until an event arrives instead of spinning.
        while (form.PrintRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        result.elapsedMs = clock.elapsed();
        result.rssAtEndKb = residentKb();

        result.printed = static_cast<int>(printed.size());
        result.failed = static_cast<int>(failed.size());
        result.queued = queue->Count();
        result.listed = logs->Count();
        // A failure counts only with both traces: "Book 00004.opf" needs the entry "Book 00004"
        // and the file "Book 00004.err".
        for (const QString &path : failed) {
            const QString entry = QFileInfo(path).completeBaseName();
            if (logs->Items()->Find(entry) >= 0 && QFileInfo::exists(program + entry + QStringLiteral(".err")))
                ++result.failedWithFile;
        }
        result.errorLogFiles = static_cast<int>(QDir(program).entryList({ QStringLiteral("*.err") }, QDir::Files).size());
        form.close();
    }
    CompilerTimeLimit = previousLimit;
    qunsetenv("QUARVEL_FAST");
    qunsetenv("QUARVEL_CHAOS");
    return result;
}
