#pragma once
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
};

struct TRunRefusal
{
    TRunRefusalKind kind = TRunRefusalKind::NoCompiler;
    QString message; ///< one sentence or two for the user; a front end may phrase NoCompiler in its own words
};

/// The start of a print run, shared by every front end: the checks that refuse a run before anything changes, the
/// compiler folders for several compilers (mirrors), Wine's server readied when the compiler is a Windows program,
/// and then TPrintRun::Start. Readying Wine takes seconds the first time, so it runs from the event loop and the run
/// starts when it is done (or `refused` tells why it cannot).
class TRunLauncher : public QObject
{
    Q_OBJECT
public:
    explicit TRunLauncher(TPrintRun *run, QObject *parent = nullptr);
    ~TRunLauncher() override;

    /// What refuses a run with `config` before anything changes: no compiler in its folder, or a compiler that this
    /// system cannot start (see PrepareCompilerRun). Nothing when the run can start.
    static std::optional<TRunRefusal> Check(const TEngineConfig &config);

    /// Starts the run with `config` (Check having passed): readies the compiler folders, then Wine when needed,
    /// then starts the run. Returns why the mirrors for several compilers could not be made (the run then has one
    /// compiler), or an empty string.
    QString Launch(const TEngineConfig &config);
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
    TPrintRunConfig m_pending; // the run to start once Wine is ready
};
