#pragma once
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QTemporaryDir;
class QTimer;

// Running Windows programs through Wine: finding the launcher, the environment every such program gets,
// which paths Wine can pass on, what a Wine installation can run, and a session that keeps Wine's server
// up for a whole print run.
//
// A program started through Wine keeps only the low 8 bits of its exit code (Wine hands it to the system
// as a Unix process status), so a code such as 0xC0000005 arrives as 5.

/// The message shown when a Windows program is to be started and no Wine is installed.
inline const QString WineMissingMessage = QStringLiteral(
    "quarVel.exe is a Windows program. Install Wine to run it on this system (Debian: apt install wine).");

/// The Wine launcher to use: `setting` (the WineCommand key) when given, as a path when it holds a folder
/// separator and looked up on the search path otherwise; else "wine" from the search path. The full path
/// of an existing executable, or empty when there is none.
QString FindWine(const QString &setting);

/// The Wine server that belongs to `wine`: the WINESERVER variable when set, else "wineserver" beside the
/// launcher, else "wineserver" from the search path. Empty when there is none.
QString FindWineServer(const QString &wine);

/// Extra NAME=VALUE entries for every program started through Wine: no debug chatter, no debugger (and so
/// no crash dialog that would wait for a click), and no desktop menu entries or file associations written
/// into the user's home as a side effect of creating a prefix. Builds on the current WINEDLLOVERRIDES.
QStringList WineEnvironmentEntries();

/// Variables removed for every program started through Wine: without a display, no window can open.
QStringList WineRemovedVariables();

/// `base` with `entries` (NAME=VALUE) set and `removed` taken out.
QProcessEnvironment ApplyEnvironment(QProcessEnvironment base, const QStringList &entries, const QStringList &removed);

/// Why Wine cannot pass `path` on to a Windows program unchanged, or nothing when it can. A Windows
/// program never sees a file whose path holds one of \ * ? " < > | or a control character, nor one with
/// a folder name ending in '.' or a file name ending in '.' or a blank (Windows drops those).
std::optional<QString> WinePathProblem(const QString &path);

/// Keeps Wine warm for one print run. Start() runs asynchronously and emits Ready once: it makes sure the
/// prefix exists (creating it on first use), asks the Wine server to stay up between packages, and runs a
/// tiny program of the compiler's kind to learn whether this Wine can run it at all.
///
/// Nothing is ever killed at the end: the server is started as persistent for a limited time only
/// (`lingerSeconds` after its last program ended), so it outlives the short gaps between packages and then
/// ends by itself, as it does for every other Wine user. `wineserver -k` would also end every Windows
/// program the user runs in the same prefix.
class TWineSession : public QObject
{
    Q_OBJECT
public:
    explicit TWineSession(QObject *parent = nullptr);
    ~TWineSession() override;

    /// Begins readying `wine` for programs of `machine`'s kind. Ready follows, from the event loop.
    void Start(const QString &wine, quint16 machine, int lingerSeconds = 30);
    /// The longest any one step of a start may take before the start gives up (a first start creates the
    /// prefix, which takes seconds, more on a busy machine).
    void SetStepTimeLimit(int milliseconds) { m_stepTimeLimitMs = milliseconds; }
    /// Abandons a start still under way (its helper processes are ended) and forgets the session.
    void Finish();
    /// True between Start and Ready.
    bool IsStarting() const;

signals:
    /// The session is ready (`refusal` empty) or Wine cannot run the compiler (`refusal` says why).
    void Ready(const QString &refusal);

private:
    enum class TStep
    {
        Idle,
        Persist,
        CreatePrefix,
        WaitForServer,
        PersistAgain,
        Probe,
        ProbeOther,
    };
    void Run(TStep step);
    void StepEnded();
    void Done(const QString &refusal);
    void StartProcess(const QString &program, const QStringList &arguments);
    QString WriteProbe(quint16 machine);

    QString m_wine;
    QString m_server;
    quint16 m_machine = 0;
    int m_lingerSeconds = 30;
    TStep m_step = TStep::Idle;
    int m_stepTimeLimitMs = 180000;
    int m_probeExitCode = -1;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_probeFolder;
    QTimer *m_timer = nullptr;
};
