#include "printrun/CompilerProcess.h"

#include "platform/ConsoleStart.h"
#include "printrun/CompilerWatchdog.h"
#include "printrun/StartFailure.h"

#include <QProcessEnvironment>

#include <algorithm>
#include <limits>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

// What one timer or wait can hold, in milliseconds: a longer time is waited for in turns of at most this.
constexpr qint64 LongestWaitMs = std::numeric_limits<int>::max();

// Milliseconds until `deadline`, rounded up (so a wait never ends before it) and capped at one turn.
int waitTurnMs(const QDeadlineTimer &deadline)
{
    const qint64 nanoseconds = deadline.remainingTimeNSecs();
    return int(std::clamp<qint64>((nanoseconds + 999999) / 1000000, 0, LongestWaitMs));
}

} // namespace

TCompilerProcess::TCompilerProcess(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<TCompilerEnd>();
    m_timeLimit.setSingleShot(true);
    // A coarse timer may fire up to 5% early; the limit is also checked against its deadline when it fires.
    m_timeLimit.setTimerType(Qt::PreciseTimer);
    m_killTimer.setSingleShot(true);
    m_leftoverTimer.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, &TCompilerProcess::armTimeLimit);
    connect(&m_killTimer, &QTimer::timeout, this, [this] { killTree(true); });
    connect(&m_leftoverTimer, &QTimer::timeout, this, [this] { killLeftovers(false); });
}

TCompilerProcess::~TCompilerProcess()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_running) {
            killTree(true);
            m_process->waitForFinished(5000);
        }
    }
    killLeftovers(true);
#ifdef Q_OS_WIN
    if (m_job)
        CloseHandle(static_cast<HANDLE>(m_job));
#endif
}

void TCompilerProcess::Start(
    const QString &program, const QStringList &arguments, const QProcessEnvironment &environment, int timeLimitSeconds)
{
    Q_ASSERT(!m_running);
    EndLeftovers();
    m_process = std::make_unique<QProcess>();
    m_output.clear();
    m_stopReason = TCompilerEndKind::Exited;
    m_timeLimitSeconds = timeLimitSeconds;
    // In 64 bits: a limit in seconds does not fit a 32-bit count of milliseconds beyond 24.8 days.
    m_deadline = timeLimitSeconds > 0 ? QDeadlineTimer(qint64(timeLimitSeconds) * 1000, Qt::PreciseTimer)
                                      : QDeadlineTimer(QDeadlineTimer::Forever);
    m_pid = 0;
    m_end = TCompilerEnd();

    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setStandardInputFile(QProcess::nullDevice());
    if (!environment.isEmpty())
        m_process->setProcessEnvironment(environment);
#ifdef Q_OS_WIN
    // A console window of its own, shown normally, with the console's own standard handles: what the compiler
    // prints is the user's to see there, so nothing is captured.
    m_capture = false;
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    StartInOwnConsole(*m_process, program, false);
#else
    // A process group of its own: a stop reaches every process the compiler started, and nothing else.
    m_capture = true;
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Should this program be killed in the moment before the watchdog hears of the group, the compiler is killed
    // with it by the system (what it started later is the watchdog's).
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([parent] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#else
        Q_UNUSED(parent)
#endif
    });
    connect(m_process.get(), &QProcess::readyRead, this, &TCompilerProcess::onReadyRead);
#endif
    connect(m_process.get(), &QProcess::finished, this, &TCompilerProcess::onFinished);
    connect(m_process.get(), &QProcess::errorOccurred, this, &TCompilerProcess::onError);

    m_running = true;
    m_process->start();
    if (m_process->state() == QProcess::NotRunning)
        return; // errorOccurred(FailedToStart) has been queued or delivered
    m_pid = m_process->processId();
#ifndef Q_OS_WIN
    m_group = m_pid;
    WatchdogHold(m_group);
#endif
#ifdef Q_OS_WIN
    // Everything the compiler starts joins its job, and the job's end kills them all.
    if (!m_job) {
        m_job = CreateJobObjectW(nullptr, nullptr);
        if (m_job) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(
                static_cast<HANDLE>(m_job), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
    }
    if (m_job) {
        if (const HANDLE handle
            = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(m_pid))) {
            AssignProcessToJobObject(static_cast<HANDLE>(m_job), handle);
            CloseHandle(handle);
        }
    }
#endif
    armTimeLimit();
}

void TCompilerProcess::armTimeLimit()
{
    if (!m_running || m_deadline.isForever() || m_stopReason != TCompilerEndKind::Exited)
        return;
    if (m_deadline.hasExpired()) {
        beginStop(TCompilerEndKind::TimedOut);
        return;
    }
    m_timeLimit.start(std::max(waitTurnMs(m_deadline), 1));
}

void TCompilerProcess::Stop()
{
    beginStop(TCompilerEndKind::Stopped);
}

TCompilerEnd TCompilerProcess::WaitForEnd()
{
    if (m_running && m_process) {
        if (!m_deadline.isForever()) {
            // Without an event loop the limit's timer cannot fire: wait for the limit itself, then stop.
            while (m_running && m_process->state() != QProcess::NotRunning && !m_deadline.hasExpired())
                m_process->waitForFinished(std::max(waitTurnMs(m_deadline), 1));
            if (m_running && m_process->state() != QProcess::NotRunning) {
                beginStop(TCompilerEndKind::TimedOut);
                if (!m_process->waitForFinished(StopGraceMs) && m_running)
                    killTree(true);
            }
        }
        while (m_running && m_process->state() != QProcess::NotRunning)
            m_process->waitForFinished(-1);
        // A start that failed reports through errorOccurred, which may still be queued.
        if (m_running && m_process->error() == QProcess::FailedToStart)
            onError(QProcess::FailedToStart);
    }
    return m_end;
}

void TCompilerProcess::onReadyRead()
{
    m_output += m_process->readAll();
    // Keeps the tail only, so a compiler that prints gigabytes costs no more memory than one that prints little.
    if (m_output.size() > 2 * OutputTail)
        m_output.remove(0, m_output.size() - OutputTail);
}

void TCompilerProcess::onFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_running)
        return;
    if (m_capture)
        onReadyRead();
    TCompilerEnd end;
    if (m_stopReason != TCompilerEndKind::Exited) {
        end.kind = m_stopReason;
        // The process itself is gone; whatever it started may still be ending: no survivor is left behind.
        killTree(true);
#ifndef Q_OS_WIN
        WatchdogRelease(m_group);
        m_group = 0;
#endif
    } else if (status == QProcess::CrashExit) {
        end.kind = TCompilerEndKind::Crashed;
        // QProcess reports the terminating signal (the exception code on Windows) where the exit code would be.
        end.crashCode = static_cast<quint32>(exitCode);
#ifdef Q_OS_WIN
        end.windowsException = true;
#endif
    } else {
        end.kind = TCompilerEndKind::Exited;
        end.exitCode = exitCode;
    }
    end.timeLimitSeconds = m_timeLimitSeconds;
    finish(end);
}

void TCompilerProcess::onError(QProcess::ProcessError error)
{
    // A crash is reported here too, but `finished` follows it; only a failed start ends the run here.
    if (error != QProcess::FailedToStart || !m_running)
        return;
    TCompilerEnd end;
    end.kind = TCompilerEndKind::FailedToStart;
    end.startError = StartFailureText(m_process->errorString(), m_process->program());
#ifndef Q_OS_WIN
    // Its child ended without becoming the compiler: there is nothing left of it to end.
    WatchdogRelease(m_group);
    m_group = 0;
#endif
    finish(end);
}

void TCompilerProcess::beginStop(TCompilerEndKind reason)
{
    if (!m_running || m_stopReason != TCompilerEndKind::Exited)
        return;
    m_stopReason = reason;
    m_timeLimit.stop();
    killTree(false);
    m_killTimer.start(StopGraceMs);
}

void TCompilerProcess::killTree(bool hard)
{
    if (m_pid <= 0)
        return;
#ifdef Q_OS_WIN
    // Windows has no polite request for a console program: the job ends at once.
    Q_UNUSED(hard)
    if (m_job)
        TerminateJobObject(static_cast<HANDLE>(m_job), 1);
    else if (m_process)
        m_process->kill();
#else
    ::kill(-static_cast<pid_t>(m_pid), hard ? SIGKILL : SIGTERM);
#endif
}

void TCompilerProcess::finish(TCompilerEnd end)
{
    m_running = false;
    m_timeLimit.stop();
    m_killTimer.stop();
    end.output = m_output.size() > OutputTail ? m_output.right(OutputTail) : m_output;
    m_output.clear();
    m_end = end;
    emit ended(end);
}

void TCompilerProcess::EndLeftovers()
{
    if (m_running)
        return;
#ifdef Q_OS_WIN
    // The job holds the compiler's processes only, and the compiler has ended: what is in it is left over.
    // Windows has no polite request for a console program.
    if (m_job)
        TerminateJobObject(static_cast<HANDLE>(m_job), 1);
#else
    if (m_group <= 0)
        return;
    if (::kill(-static_cast<pid_t>(m_group), SIGTERM) == 0) {
        m_leftovers.emplace_back(m_group, QDeadlineTimer(StopGraceMs, Qt::PreciseTimer));
        if (!m_leftoverTimer.isActive())
            m_leftoverTimer.start(StopGraceMs);
    } else {
        WatchdogRelease(m_group); // nothing was left
    }
    m_group = 0;
#endif
}

void TCompilerProcess::killLeftovers(bool all)
{
#ifndef Q_OS_WIN
    if (all && m_group > 0) {
        m_leftovers.emplace_back(m_group, QDeadlineTimer());
        m_group = 0;
    }
    for (auto it = m_leftovers.begin(); it != m_leftovers.end();) {
        if (!all && !it->second.hasExpired()) {
            ++it;
            continue;
        }
        ::kill(-static_cast<pid_t>(it->first), SIGKILL);
        WatchdogRelease(it->first);
        it = m_leftovers.erase(it);
    }
    if (!m_leftovers.empty())
        m_leftoverTimer.start(std::max(waitTurnMs(m_leftovers.front().second), 1));
#else
    Q_UNUSED(all)
#endif
}
