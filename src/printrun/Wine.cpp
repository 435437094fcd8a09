/*
 * Finds the Wine launcher and server, builds the environment for programs run through them, checks
 * paths, and readies Wine through a chain of short helper processes. Run starts the process of one
 * step; when it ends, StepEnded picks the next step from m_step and the exit code. The usual path
 * is Persist, then Probe; when the server will not start, CreatePrefix, WaitForServer and
 * PersistAgain come in between, and ProbeOther runs only to explain a failed probe. Done ends the
 * chain by clearing the state through Finish and then emitting Ready, while Finish alone ends it
 * silently.
 */
#include "printrun/Wine.h"

#include "printrun/WindowsProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// What the tiny program ends with: a value no failing start of Wine gives.
constexpr quint8 ProbeExitCode = 37;

bool IsExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

quint16 OtherMachine(quint16 machine)
{
    return machine == PeMachineI386 ? quint16(PeMachineAmd64) : quint16(PeMachineI386);
}

bool KnownMachine(quint16 machine)
{
    return machine == PeMachineI386 || machine == PeMachineAmd64;
}

} // namespace

QString FindWine(const QString &setting)
{
    const QString wanted = setting.trimmed();
    if (wanted.isEmpty())
        return QStandardPaths::findExecutable(QStringLiteral("wine"));
    // A setting such as bin/wine is resolved against the current folder, and one that is no
    // executable file gives an empty result, without falling back to the search path.
    if (wanted.contains(QLatin1Char('/')) || wanted.contains(QDir::separator())) {
        const QString path = QDir::current().absoluteFilePath(wanted);
        return IsExecutableFile(path) ? QDir::cleanPath(path) : QString();
    }
    return QStandardPaths::findExecutable(wanted);
}

QString FindWineServer(const QString &wine)
{
    const QString fromEnvironment = qEnvironmentVariable("WINESERVER");
    // A WINESERVER that names no executable gives an empty result instead of trying the other
    // places; Start then goes straight to Probe.
    if (!fromEnvironment.isEmpty())
        return IsExecutableFile(fromEnvironment) ? fromEnvironment : QString();
    if (!wine.isEmpty()) {
        const QString beside = QFileInfo(wine).absolutePath() + QStringLiteral("/wineserver");
        if (IsExecutableFile(beside))
            return beside;
    }
    return QStandardPaths::findExecutable(QStringLiteral("wineserver"));
}

QStringList WineEnvironmentEntries()
{
    // A DLL override "=d" disables a builtin program: without winedbg an unhandled exception ends the program
    // at once (no crash dialog waiting for a click), and without winemenubuilder creating a prefix leaves the
    // user's menus and file associations alone.
    QString overrides = qEnvironmentVariable("WINEDLLOVERRIDES");
    if (!overrides.isEmpty())
        overrides += QLatin1Char(';');
    overrides += QStringLiteral("winedbg.exe=d;winemenubuilder.exe=d");
    return { QStringLiteral("WINEDEBUG=-all"), QStringLiteral("WINEDLLOVERRIDES=") + overrides };
}

QStringList WineRemovedVariables()
{
    return { QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY") };
}

QProcessEnvironment ApplyEnvironment(QProcessEnvironment base, const QStringList &entries, const QStringList &removed)
{
    for (const QString &name : removed)
        base.remove(name);
    for (const QString &entry : entries) {
        // Only the first '=' splits: WINEDLLOVERRIDES=winedbg.exe=d gives the value winedbg.exe=d.
        // An entry with no '=' or an empty name is skipped.
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals > 0)
            base.insert(entry.left(equals), entry.mid(equals + 1));
    }
    return base;
}

std::optional<QString> WinePathProblem(const QString &path)
{
    static const QString forbidden = QStringLiteral("\\*?\"<>|");
    for (const QChar c : path) {
        if (c.unicode() < 0x20) {
            return QStringLiteral("The path holds a control character (code %1), which a Windows program cannot use "
                                  "in a file name.")
                .arg(c.unicode());
        }
        if (forbidden.contains(c)) {
            return QStringLiteral("The path holds the character %1, which a Windows program cannot use in a file "
                                  "name.")
                .arg(c);
        }
    }
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // These end in a dot too but are steps through folders, not names, so the check below must
        // not see them.
        if (part == QStringLiteral(".") || part == QStringLiteral(".."))
            continue;
        const bool last = i == parts.size() - 1;
        // A dot counts in every part, a blank only in the last: "/a /b" passes, while "/a./b" and
        // "/a/b " are refused.
        if (part.endsWith(QLatin1Char('.')) || (last && part.endsWith(QLatin1Char(' ')))) {
            return QStringLiteral("The name \"%1\" ends in %2, which Windows drops, so a Windows program "
                                  "looks for another file.")
                .arg(part, part.endsWith(QLatin1Char('.')) ? QStringLiteral("a dot") : QStringLiteral("a blank"));
        }
    }
    return std::nullopt;
}

TWineSession::TWineSession(QObject *parent)
    : QObject(parent)
{
}

TWineSession::~TWineSession()
{
    Finish();
}

void TWineSession::Start(const QString &wine, quint16 machine, int lingerSeconds)
{
    // A start still under way is dropped without a Ready, so its process and timer cannot feed the
    // new one.
    Finish();
    m_wine = wine;
    m_server = FindWineServer(wine);
    m_machine = machine;
    m_lingerSeconds = qMax(1, lingerSeconds);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this,
        [this] { Done(QStringLiteral("Wine did not finish starting within %1 s.").arg(m_stepTimeLimitMs / 1000)); });
    if (m_wine.isEmpty()) {
        // Done does nothing while the step is Idle, which is why a step is set here though no
        // process runs.
        m_step = TStep::Probe; // reported from the event loop, as every outcome is
        QTimer::singleShot(0, this, [this] { Done(WineMissingMessage); });
        return;
    }
    Run(m_server.isEmpty() ? TStep::Probe : TStep::Persist);
}

void TWineSession::Finish()
{
    if (m_process) {
        // Cut off first: killing the process and waiting for it would otherwise emit finished and
        // let StepEnded start the next step in the middle of this cleanup.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
        m_process.reset();
    }
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater(); // Finish may run inside the timer's own signal
        m_timer = nullptr;
    }
    m_probeFolder.reset();
    m_step = TStep::Idle;
}

bool TWineSession::IsStarting() const
{
    return m_step != TStep::Idle;
}

QString TWineSession::WriteProbe(quint16 machine)
{
    if (!m_probeFolder)
        m_probeFolder = std::make_unique<QTemporaryDir>();
    const QString path = m_probeFolder->filePath(
        machine == PeMachineI386 ? QStringLiteral("probe32.exe") : QStringLiteral("probe64.exe"));
    QFile file(path);
    if (!m_probeFolder->isValid() || !file.open(QIODevice::WriteOnly)
        || file.write(TinyConsoleProgram(machine, ProbeExitCode)) < 0)
        return QString();
    return path;
}

void TWineSession::StartProcess(const QString &program, const QStringList &arguments)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessEnvironment(
        ApplyEnvironment(QProcessEnvironment::systemEnvironment(), WineEnvironmentEntries(), WineRemovedVariables()));
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    connect(m_process.get(), &QProcess::finished, this, &TWineSession::StepEnded);
    // QProcess emits no finished signal for a program that failed to start, so that case enters
    // StepEnded here; other errors are left out, as a crash is followed by finished.
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            StepEnded();
    });
    // Each step gets the full time limit anew. The timer runs before the start so that, if the
    // start fails at once, StepEnded can still stop it.
    m_timer->start(m_stepTimeLimitMs);
    m_process->start();
}

void TWineSession::Run(TStep step)
{
    m_step = step;
    // A machine of neither known kind is probed with the 64-bit program, just to see that Wine
    // starts; StepEnded then accepts any exit code.
    const quint16 probeMachine = KnownMachine(m_machine) ? m_machine : quint16(PeMachineAmd64);
    switch (step) {
    case TStep::Persist:
    case TStep::PersistAgain:
        StartProcess(m_server, { QStringLiteral("-p%1").arg(m_lingerSeconds) });
        break;
    case TStep::WaitForServer:
        StartProcess(m_server, { QStringLiteral("-w") });
        break;
    case TStep::CreatePrefix:
    case TStep::Probe:
    case TStep::ProbeOther: {
        const QString probe = WriteProbe(step == TStep::ProbeOther ? OtherMachine(probeMachine) : probeMachine);
        if (probe.isEmpty()) {
            Done(QStringLiteral("Zembrix could not write a test program for Wine into the temporary folder."));
            return;
        }
        StartProcess(m_wine, { probe });
        break;
    }
    case TStep::Idle:
        break;
    }
}

void TWineSession::StepEnded()
{
    if (!m_process)
        return;
    const bool started = m_process->error() != QProcess::FailedToStart;
    const bool normal = started && m_process->exitStatus() == QProcess::NormalExit;
    // A crash or a failed start counts as -1, which matches none of the codes tested below (0, 2
    // and 37).
    const int code = normal ? m_process->exitCode() : -1;
    const QString startError = started ? QString() : m_process->errorString();
    // The process object may not be destroyed inside its own signal.
    m_process.release()->deleteLater();
    m_timer->stop();

    switch (m_step) {
    case TStep::Persist:
        // 0: started, 2: a server runs already. Anything else: most likely the prefix does not exist yet
        // (the server needs its folder), so let Wine create it, then ask again once that server has gone.
        Run(code == 0 || code == 2 ? TStep::Probe : TStep::CreatePrefix);
        break;
    case TStep::CreatePrefix:
        if (!started) {
            Done(QStringLiteral("Wine could not be started (%1): %2").arg(m_wine, startError));
            return;
        }
        // The exit code of this run is ignored: it serves to create the prefix, and the later
        // Probe judges whether programs run. The server it started has to end first, or
        // PersistAgain would meet a running one (code 2) instead of starting its own with the
        // linger time.
        Run(TStep::WaitForServer);
        break;
    case TStep::WaitForServer:
        Run(TStep::PersistAgain);
        break;
    case TStep::PersistAgain:
        // A failure here is let pass: lingering is a convenience, and the probe still tells
        // whether Wine works.
        Run(TStep::Probe);
        break;
    case TStep::Probe:
        if (!started) {
            Done(QStringLiteral("Wine could not be started (%1): %2").arg(m_wine, startError));
        } else if (code == ProbeExitCode || !KnownMachine(m_machine)) {
            Done(QString());
        } else {
            m_probeExitCode = code;
            Run(TStep::ProbeOther);
        }
        break;
    case TStep::ProbeOther:
        // The other kind runs, so Wine itself works and only this kind is missing: for 0x014c the
        // first probe failed, the 64-bit one returned 37, and the text names 32-bit as the kind to
        // install.
        if (code == ProbeExitCode) {
            const QString bits = PeMachineText(m_machine);
            Done(QStringLiteral("quarVel.exe is a %1 Windows program, and the Wine on this system runs only %2 "
                                "ones. Install the %1 Wine packages to run it (Debian: %3).")
                     .arg(bits, PeMachineText(OtherMachine(m_machine)),
                         m_machine == PeMachineI386
                             ? QStringLiteral("dpkg --add-architecture i386; apt update; apt install wine32:i386")
                             : QStringLiteral("apt install wine64")));
        } else {
            Done(QStringLiteral("Wine could not run a test program on this system (it ended with exit code %1), "
                                "so it cannot run quarVel.exe either. Run any Windows program with Wine in a "
                                "terminal to see Wine's own message.")
                     .arg(m_probeExitCode));
        }
        break;
    case TStep::Idle:
        break;
    }
}

void TWineSession::Done(const QString &refusal)
{
    if (m_step == TStep::Idle)
        return;
    // The state is cleared before the signal, so a slot connected to Ready sees IsStarting return
    // false and may call Start again at once.
    Finish();
    emit Ready(refusal);
}
