#include "printrun/RunLauncher.h"

#include "printrun/CompilerContract.h"
#include "printrun/CompilerMirror.h"
#ifndef Q_OS_WIN
#include "printrun/Wine.h"
#endif

#include <algorithm>
#include <utility>

TRunLauncher::TRunLauncher(TPrintRun *run, QObject *parent)
    : QObject(parent)
    , m_run(run)
{
}

TRunLauncher::~TRunLauncher() = default;

std::optional<TRunRefusal> TRunLauncher::Check(const TEngineConfig &config)
{
    if (!CompilerExists(config.compilerFolder))
        return TRunRefusal { TRunRefusalKind::NoCompiler,
            QStringLiteral("quarVel could not be found in the folder %1").arg(config.compilerFolder) };
    // A Windows compiler needs Wine: refused when Wine is missing or cannot start it from that folder.
    if (const std::optional<QString> refusal = PrepareCompilerRun(config.compilerFolder, config.wineCommand))
        return TRunRefusal { TRunRefusalKind::CannotRun, *refusal };
    return std::nullopt;
}

TLaunchPreparation TRunLauncher::Prepare(const TEngineConfig &config)
{
    TLaunchPreparation preparation;
    // Several compilers side by side, each in a folder of its own; the first runs in the compiler folder itself.
    TCompilerFolders folders
        = PrepareCompilerFolders(config.compilerFolder, std::max(1, config.compilers), config.cacheFolder);
    if (folders.folders.isEmpty()) {
        preparation.refusal = TRunRefusal { TRunRefusalKind::FolderInUse, folders.problem };
        return preparation;
    }
    preparation.mirrorProblem = folders.problem;
    m_pending = TPrintRunConfig();
    m_pending.compilerFolders = folders.folders;
    m_pending.folderLocks = std::move(folders.locks);
    m_pending.programFolder = config.logsFolder;
    m_pending.failWithoutLog = config.failWithoutLog;
    m_pending.timeLimitSeconds = config.timeLimitSeconds;
    m_pending.wineCommand = config.wineCommand;
    m_command = BuildCompilerCommand(config.compilerFolder, QString(), config.wineCommand);
    return preparation;
}

void TRunLauncher::Launch()
{
#ifndef Q_OS_WIN
    if (m_command.kind == TCompilerKind::Wine) {
        // Wine's server is readied first (the first use makes Wine's prefix, which takes seconds): the front end
        // answers meanwhile, and all the run's compilers share the one server.
        if (!m_wine) {
            m_wine = new TWineSession(this);
            connect(m_wine, &TWineSession::Ready, this, [this](const QString &refusal) {
                if (!m_starting)
                    return;
                m_starting = false;
                // The run holds the compiler folders from here on (or nobody does).
                const TPrintRunConfig pending = std::exchange(m_pending, TPrintRunConfig());
                if (refusal.isEmpty())
                    m_run->Start(pending);
                else
                    emit refused(refusal);
            });
        }
        m_starting = true;
        m_wine->Start(m_command.program, m_command.machine);
        return;
    }
#endif
    m_run->Start(std::exchange(m_pending, TPrintRunConfig()));
}

bool TRunLauncher::Abandon()
{
    if (!m_starting)
        return false;
    m_starting = false;
    m_pending = TPrintRunConfig(); // lets go of the compiler folders
    Finish();
    return true;
}

void TRunLauncher::Finish()
{
#ifndef Q_OS_WIN
    if (m_wine)
        m_wine->Finish();
#endif
}
