/*
 * Runs a private X display for tests and drives its windows through a command-line tool. Starting
 * brings up the server, learns its display number and then launches the window manager on it. The
 * number is kept and passed to each child process in its environment, so this process's own
 * DISPLAY stays unchanged and Start() must succeed before windows are searched or driven.
 */
#include "support/VirtualDesktop.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

TVirtualDesktop::~TVirtualDesktop()
{
    // The window manager goes first because it is a client of the server. Each process gets five
    // seconds to end by itself before it is killed, and the last wait collects it before the
    // QProcess is destroyed.
    for (QProcess *process : { &m_windowManager, &m_server }) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished();
        }
    }
}

QStringList TVirtualDesktop::MissingTools()
{
    QStringList missing;
    for (const QString &tool : { QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xdotool") }) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    return missing;
}

bool TVirtualDesktop::Start()
{
    // The server picks a free display and tells its number.
    m_server.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    if (!m_server.waitForStarted())
        return false;
    QElapsedTimer waited;
    waited.start();
    // Xvfb writes the number to its standard output, as -displayfd 1 asks, once it is ready for
    // clients. A whole line is awaited because a partial read could cut the number short; "42\n"
    // becomes ":42" below.
    while (!m_server.canReadLine() && waited.elapsed() < 20000)
        m_server.waitForReadyRead(1000);
    if (!m_server.canReadLine())
        return false;
    m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine()).trimmed();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.start(QStringLiteral("openbox"), {});
    if (!m_windowManager.waitForStarted())
        return false;
    // waitForStarted only tells that the process runs, not that it already manages windows, so it
    // gets a moment to set up.
    QThread::msleep(500);
    return true;
}

bool TVirtualDesktop::Xdotool(const QStringList &arguments, int timeoutMs, QString *output, bool warn)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    // This is also false when xdotool could not be started. In either case `output` is left
    // untouched.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    // Filled before the exit code is looked at, so a failed command may still change `output`.
    if (output)
        *output = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (warn)
            qWarning("xdotool %s: exit code %d: %s", qPrintable(arguments.join(QLatin1Char(' '))), tool.exitCode(),
                tool.readAllStandardError().constData());
        return false;
    }
    return true;
}

QString TVirtualDesktop::Window(const QString &title, int timeoutMs)
{
    // A window that goes away while xdotool looks at the windows fails that one search, so it is repeated.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        QString found;
        // The anchors make the whole title count: "Guide" does not match "Guide - Help". Warnings
        // are off because xdotool also fails when nothing matches yet, which is normal while
        // waiting. A single search may take ten seconds, so the total can run past `timeoutMs`.
        if (Xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^%1$").arg(title) },
                10000, &found, false)
            && !found.isEmpty())
            return found.section(QLatin1Char('\n'), 0, 0);
        QThread::msleep(200);
    }
    return {};
}
