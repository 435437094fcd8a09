#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

/// How a compiler process ended.
enum class TCompilerEndKind
{
    FailedToStart, ///< the system could not start it (`startError` says why)
    Exited, ///< it ended by itself with `exitCode`
    Crashed, ///< it was ended by signal `crashCode`, or crashed with exception code `crashCode` (`windowsException`)
    Stopped, ///< Stop() ended it, with everything it started
    TimedOut, ///< it ran longer than its time limit and was stopped, with everything it started
};

struct TCompilerEnd
{
    TCompilerEndKind kind = TCompilerEndKind::Exited;
    int exitCode = 0;
    quint32 crashCode = 0;
    /// `crashCode` is a Windows exception code: always on Windows, and for a Windows program whose crash Wine
    /// reported (WineCrash.h).
    bool windowsException = false;
    /// How the crash was described where no code is known (`crashCode` 0): Wine's own words.
    QString crashDetail;
    QString startError;
    int timeLimitSeconds = 0; ///< the limit that was passed (TimedOut)
    /// The last bytes the process wrote to its standard output and error, where they can be captured (not on
    /// Windows, where the compiler prints into a console window of its own).
    QByteArray output;
};

/// One compiler run, started asynchronously: `ended` reports how it ended, once, from the event loop. The
/// process gets a process group of its own here (a job object on Windows), so that Stop() and the time limit
/// end everything it started, not only the process itself, and so does EndLeftovers() once the compiler has ended.
/// Whatever ends this program, the compilers and what they started end with it (here through a watchdog process,
/// see CompilerWatchdog.h; on Windows the job object is killed when its last handle closes with the program).
class TCompilerProcess : public QObject
{
    Q_OBJECT
public:
    /// How much of the process's output is kept: the last 64 KB.
    static constexpr qsizetype OutputTail = 64 * 1024;
    /// How long a stopped process is given to end after the polite request before it is killed.
    static constexpr int StopGraceMs = 2000;

    explicit TCompilerProcess(QObject *parent = nullptr);
    /// A process still running is killed, with everything it started.
    ~TCompilerProcess() override;

    /// Starts `program` with `arguments` (never through a shell) in the current directory, in `environment`
    /// (an empty one: the program's own). `timeLimitSeconds` > 0 stops it after that long, and never sooner, however
    /// long that is (a limit beyond what one timer holds is waited for in several turns). Standard input reads
    /// end-of-file. What the previous run left is ended first (EndLeftovers).
    void Start(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment(), int timeLimitSeconds = 0);
    /// Asks the process and everything it started to end, and kills them 2 s later if they have not.
    void Stop();
    /// Blocks until the process has ended (no event loop needed) and returns how; `ended` has been emitted.
    TCompilerEnd WaitForEnd();
    /// Once the compiler has ended and its verdict is read: what it started and left running is asked to end, and
    /// killed StopGraceMs later if it has not (with an event loop; otherwise at the latest when this object goes
    /// or starts the next run). Does nothing while the compiler runs.
    void EndLeftovers();

    bool Running() const { return m_running; }
    qint64 ProcessId() const { return m_pid; }

signals:
    void ended(const TCompilerEnd &end);

private:
    void onReadyRead();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void beginStop(TCompilerEndKind reason);
    void killTree(bool hard);
    void finish(TCompilerEnd end);
    void armTimeLimit();
    void killLeftovers(bool all);

    std::unique_ptr<QProcess> m_process;
    QTimer m_timeLimit;
    QDeadlineTimer m_deadline { QDeadlineTimer::Forever };
    QTimer m_killTimer;
    QTimer m_leftoverTimer;
    qint64 m_group = 0; // the ended compiler's process group, until its leftovers are ended
    std::vector<std::pair<qint64, QDeadlineTimer>> m_leftovers; // groups asked to end, killed at their deadline
    QByteArray m_output;
    bool m_running = false;
    bool m_capture = true;
    TCompilerEndKind m_stopReason = TCompilerEndKind::Exited; // Exited: no stop asked for
    int m_timeLimitSeconds = 0;
    qint64 m_pid = 0;
    TCompilerEnd m_end;
#ifdef Q_OS_WIN
    void *m_job = nullptr;
#endif
};

Q_DECLARE_METATYPE(TCompilerEnd)
