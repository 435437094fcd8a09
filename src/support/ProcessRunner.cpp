#include "support/ProcessRunner.h"

#include "platform/ConsoleStart.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

quint32 RunAndWait(const QString &program, const QStringList &arguments, bool minimised)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The child reads end-of-file rather than waiting on input nobody sends; what it prints goes
    // where ours goes, as it would in a console, and is never piped into memory here.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // A console window of its own on Windows, shown normally or minimised without taking the focus.
    StartInOwnConsole(process, program, minimised);

    bool ended = false;
    bool failedToStart = false;
    // The end may be delivered as a posted event that the dispatcher handles before it blocks for more (Windows'
    // does), and nothing else need follow it: waking the dispatcher lets the wait below see the end at once.
    const auto end = [&ended] {
        ended = true;
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
    };
    QObject::connect(&process, &QProcess::finished, end);
    QObject::connect(&process, &QProcess::errorOccurred, [&](QProcess::ProcessError error) {
        // A crash is reported here too, but `finished` follows it; only a failed start ends the wait.
        if (error == QProcess::FailedToStart) {
            failedToStart = true;
            end();
        }
    });
    process.start();

    if (!QCoreApplication::instance()) {
        process.waitForFinished(-1); // no events to keep flowing
    } else {
        // What a local event loop does, minus its exit flag: once the application has been asked to
        // quit (a close handled during the wait may do that), every QEventLoop::exec returns at once,
        // and the wait would spin. Here the process stays ours to wait for until it has ended. Every
        // event is handled meanwhile, user input included, so the windows answer as they do between runs.
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    if (failedToStart || process.error() == QProcess::FailedToStart)
        return 0;
    if (process.exitStatus() == QProcess::CrashExit) {
#ifdef Q_OS_WIN
        return static_cast<quint32>(process.exitCode());
#else
        // On a crash QProcess reports the terminating signal where the exit code would be.
        const int signal = process.exitCode();
        return 128u + static_cast<quint32>(signal > 0 && signal < 128 ? signal : 0);
#endif
    }
    return static_cast<quint32>(process.exitCode());
}
