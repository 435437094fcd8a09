#pragma once
#include "printrun/CompilerContract.h"
#include "printrun/EngineConfig.h"
#include "printrun/PrintRun.h"

#include <QObject>
#include <QString>

#include <optional>

class TWineSession;

/// Why a run cannot start, found before anything changes.
enum class TRunRefusalKind
{
    NoCompiler, ///< the compiler folder holds no compiler
    CannotRun, ///< the compiler is there but cannot be started on this system (a Windows program and no Wine, ...)
    FolderInUse, ///< another print run holds the compiler folder, and no copy of it could stand in
};

struct TRunRefusal
{
    TRunRefusalKind kind = TRunRefusalKind::NoCompiler;
    QString message; ///< one sentence or two for the user; a front end may phrase NoCompiler in its own words
};

/// What readying the compiler folders came to.
struct TLaunchPreparation
{
    /// Set when the run cannot start (FolderInUse); nothing was changed then.
    std::optional<TRunRefusal> refusal;
    /// Why the copies for several compilers could not be made: the run then has one compiler. Empty otherwise.
    QString mirrorProblem;
};

/// The start of a print run, shared by every front end: the checks that refuse a run before anything changes, the
/// compiler folders for several compilers (mirrors), Wine's server readied when the compiler is a Windows program,
/// and then TPrintRun::Start. The compiler folders are held for the run from Prepare on, so that no other run
/// compiles in them, until the run ends (or the start is abandoned or refused). Readying Wine takes seconds the first
/// time, so it runs from the event loop and the run starts when it is done (or `refused` tells why it cannot).
class TRunLauncher : public QObject
{
    Q_OBJECT
public:
    explicit TRunLauncher(TPrintRun *run, QObject *parent = nullptr);
    ~TRunLauncher() override;

    /// What refuses a run with `config` before anything changes: no compiler in its folder, or a compiler that this
    /// system cannot start (see PrepareCompilerRun). Nothing when the run can start.
    static std::optional<TRunRefusal> Check(const TEngineConfig &config);

    /// Readies and takes the compiler folders for a run with `config` (Check having passed). Nothing is started
    /// yet; when it refuses, nothing is held either.
    TLaunchPreparation Prepare(const TEngineConfig &config);
    /// Starts the prepared run: readies Wine first when the compiler needs it, then starts the run.
    void Launch();
    /// True while Wine is readied and the run has not started yet.
    bool Starting() const { return m_starting; }
    /// Abandons a start still readying Wine (nothing was compiled): true when there was one. `refused` is not
    /// emitted for it.
    bool Abandon();
    /// The run has ended: lets Wine's session go (the server lingers a little and ends by itself).
    void Finish();

signals:
    /// Wine cannot run the compiler: the run did not start.
    void refused(const QString &message);

private:
    TPrintRun *m_run;
    TWineSession *m_wine = nullptr;
    bool m_starting = false;
    TPrintRunConfig m_pending; // the prepared run, holding its compiler folders until it starts
    TCompilerCommand m_command; // how the compiler is started (a Windows compiler needs Wine's server first)
};
