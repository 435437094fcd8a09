#include "printrun/CompilerProcess.h"

#include "platform/ConsoleStart.h"

#include <QProcessEnvironment>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

TCompilerProcess::TCompilerProcess(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<TCompilerEnd>();
    m_timeLimit.setSingleShot(true);
    m_killTimer.setSingleShot(true);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] { beginStop(TCompilerEndKind::TimedOut); });
    connect(&m_killTimer, &QTimer::timeout, this, [this] { killTree(true); });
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
#ifdef Q_OS_WIN
    if (m_job)
        CloseHandle(static_cast<HANDLE>(m_job));
#endif
}

void TCompilerProcess::Start(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, int timeLimitSeconds)
{
    Q_ASSERT(!m_running);
    m_process = std::make_unique<QProcess>();
    m_output.clear();
    m_stopReason = TCompilerEndKind::Exited;
    m_timeLimitSeconds = timeLimitSeconds;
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
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process.get(), &QProcess::readyRead, this, &TCompilerProcess::onReadyRead);
#endif
    connect(m_process.get(), &QProcess::finished, this, &TCompilerProcess::onFinished);
    connect(m_process.get(), &QProcess::errorOccurred, this, &TCompilerProcess::onError);

    m_running = true;
    m_process->start();
    if (m_process->state() == QProcess::NotRunning)
        return; // errorOccurred(FailedToStart) has been queued or delivered
    m_pid = m_process->processId();
#ifdef Q_OS_WIN
    // Everything the compiler starts joins its job, and the job's end kills them all.
    if (!m_job) {
        m_job = CreateJobObjectW(nullptr, nullptr);
        if (m_job) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(static_cast<HANDLE>(m_job), JobObjectExtendedLimitInformation, &limits,
                sizeof limits);
        }
    }
    if (m_job) {
        if (const HANDLE handle = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(m_pid))) {
            AssignProcessToJobObject(static_cast<HANDLE>(m_job), handle);
            CloseHandle(handle);
        }
    }
#endif
    if (timeLimitSeconds > 0)
        m_timeLimit.start(timeLimitSeconds * 1000);
}

void TCompilerProcess::Stop()
{
    beginStop(TCompilerEndKind::Stopped);
}

TCompilerEnd TCompilerProcess::WaitForEnd()
{
    if (m_running && m_process) {
        if (m_timeLimitSeconds > 0) {
            // Without an event loop the limit's timer cannot fire: wait for the limit itself, then stop.
            const int remaining = m_timeLimit.isActive() ? m_timeLimit.remainingTime() : 0;
            if (!m_process->waitForFinished(std::max(remaining, 1)) && m_running) {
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
    } else if (status == QProcess::CrashExit) {
        end.kind = TCompilerEndKind::Crashed;
        // QProcess reports the terminating signal (the exception code on Windows) where the exit code would be.
        end.crashCode = static_cast<quint32>(exitCode);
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
    end.startError = m_process->errorString();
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
