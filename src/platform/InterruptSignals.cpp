#include "platform/InterruptSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

TInterruptSignals *g_catcher = nullptr;

#ifdef Q_OS_WIN

// Runs on a thread the system starts for the event: it only posts to the catcher's thread.
BOOL WINAPI consoleHandler(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (g_catcher) {
            QMetaObject::invokeMethod(g_catcher, "deliver", Qt::QueuedConnection);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

#else

int g_pipe[2] = { -1, -1 };
struct sigaction g_previousInt;
struct sigaction g_previousTerm;
struct sigaction g_previousHup;
struct sigaction g_previousPipe;

// Only async-signal-safe calls: one write, errno kept for the code the signal interrupted.
void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// A write to a pipe whose reader has gone then fails with EPIPE, which the writer handles, instead of ending the
// process. A handler rather than SIG_IGN: a handled signal gets back its default in the programs started meanwhile,
// which therefore do not inherit the change.
void onBrokenPipe(int)
{
}

#endif

} // namespace

TInterruptSignals::TInterruptSignals(QObject *parent)
    : QObject(parent)
{
    if (g_catcher)
        return;
#ifdef Q_OS_WIN
    if (!SetConsoleCtrlHandler(consoleHandler, TRUE))
        return;
    g_catcher = this;
    m_active = true;
#else
    if (::pipe(g_pipe) != 0)
        return;
    for (const int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TInterruptSignals::deliver);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so that a read or a wait under way is not cut short by the request.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_previousInt);
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    // A hang-up (the terminal closed, the session ended) asks the run to end, as SIGTERM does.
    ::sigaction(SIGHUP, &action, &g_previousHup);
    struct sigaction pipeAction = {};
    pipeAction.sa_handler = onBrokenPipe;
    sigemptyset(&pipeAction.sa_mask);
    pipeAction.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &pipeAction, &g_previousPipe);
    g_catcher = this;
    m_active = true;
#endif
}

TInterruptSignals::~TInterruptSignals()
{
    if (!m_active)
        return;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleHandler, FALSE);
#else
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    ::sigaction(SIGHUP, &g_previousHup, nullptr);
    ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
    g_catcher = nullptr;
}

void TInterruptSignals::deliver()
{
#ifdef Q_OS_WIN
    emit interrupted(++m_count);
#else
    char bytes[16];
    ssize_t read = 0;
    while ((read = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < read; ++i)
            emit interrupted(++m_count);
    }
#endif
}
