#include "printrun/RunLauncher.h"

#include "printrun/CompilerContract.h"
#include "printrun/CompilerMirror.h"
#ifndef Q_OS_WIN
#include "printrun/Wine.h"
#endif

#include <algorithm>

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

QString TRunLauncher::Launch(const TEngineConfig &config)
{
    // Several compilers side by side, each in a folder of its own; the first runs in the compiler folder itself.
    const TCompilerFolders folders
        = PrepareCompilerFolders(config.compilerFolder, std::max(1, config.compilers), config.cacheFolder);
    TPrintRunConfig run;
    run.compilerFolders = folders.folders;
    run.programFolder = config.logsFolder;
    run.timeLimitSeconds = config.timeLimitSeconds;
    run.wineCommand = config.wineCommand;

#ifndef Q_OS_WIN
    const TCompilerCommand command = BuildCompilerCommand(config.compilerFolder, QString(), config.wineCommand);
    if (command.kind == TCompilerKind::Wine) {
        // Wine's server is readied first (the first use makes Wine's prefix, which takes seconds): the front end
        // answers meanwhile, and all the run's compilers share the one server.
        if (!m_wine) {
            m_wine = new TWineSession(this);
            connect(m_wine, &TWineSession::Ready, this, [this](const QString &refusal) {
                if (!m_starting)
                    return;
                m_starting = false;
                if (refusal.isEmpty())
                    m_run->Start(m_pending);
                else
                    emit refused(refusal);
            });
        }
        m_pending = run;
        m_starting = true;
        m_wine->Start(command.program, command.machine);
        return folders.problem;
    }
#endif
    m_run->Start(run);
    return folders.problem;
}

bool TRunLauncher::Abandon()
{
    if (!m_starting)
        return false;
    m_starting = false;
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
