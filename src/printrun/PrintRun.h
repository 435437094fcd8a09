#pragma once
#include "logs/ErrorLogCopy.h"
#include "printrun/CompilerMirror.h"
#include "printrun/CompilerProcess.h"
#include "printrun/PrintStep.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TSortedListModel;

/// What a print run needs to know besides the two lists.
struct TPrintRunConfig
{
    /// One folder per compiler run side by side; the first is the compiler's own folder. Each must hold the
    /// compiler, and each compiler's log is looked for in its own folder.
    QStringList compilerFolders;
    /// Keeps `compilerFolders` to this run (TCompilerFolders::locks); the run lets go of it when it ends.
    TCompilerFolderLocks folderLocks;
    QString programFolder; ///< where error logs are written
    int timeLimitSeconds = 0; ///< per package; 0 = none
    QString wineCommand; ///< the Wine launcher for a Windows compiler; empty = "wine" from the search path
    bool failWithoutLog = false; ///< see TEngineConfig
};

/// A print run over the package queue, driven by events: starting a package starts its compiler and returns;
/// the compiler's end judges the package, takes it off the queue, lists a failure, and (once pending events have
/// had their turn) starts the next package. So the window answers while a compiler works, and a dialog opened
/// meanwhile does not hold the run up. Each compiler takes the first queued package that no other has in hand.
class TPrintRun : public QObject
{
    Q_OBJECT
public:
    /// `queue` holds the packages to compile (full paths, compiled from the top); failures are added to `logs`.
    TPrintRun(TSortedListModel *queue, TSortedListModel *logs, QObject *parent = nullptr);
    ~TPrintRun() override;

    /// Starts the run; its first package starts once control returns to the event loop.
    void Start(const TPrintRunConfig &config);
    /// The run stops once the packages in hand are done; none is started after this.
    void RequestCancel();
    /// Stops every compiler now, with what it started; their packages stay queued, unjudged. The run then ends
    /// as cancelled.
    void StopNow();

    bool Running() const { return m_running; }
    bool CancelRequested() const { return m_cancelRequested; }
    /// The packages whose compilers are running, in the order of the compilers. A failed package whose large log is
    /// still being copied is not among them: its compiler has ended.
    QStringList PackagesInHand() const;
    /// How many compilers the run (or the last one) has.
    int CompilerCount() const { return static_cast<int>(m_workers.size()); }

signals:
    void packageStarted(const QString &packagePath);
    /// After the package was judged, taken off the queue and (when it failed) listed. Not emitted for a package
    /// whose compiler was stopped: it is still queued.
    void packageFinished(const TPackageResult &result);
    /// A package whose compiler StopNow ended: nothing was judged or written, and it is still queued.
    void packageStopped(const TPackageResult &result);
    /// The run has ended: `completed` when the queue was emptied, false when it was cancelled or stopped.
    void ended(bool completed);
    /// A file could not be read or written: the run has ended (ended(false) came first), the package concerned is
    /// still queued and nothing was recorded for it.
    void fileError(const QString &message);

private:
    struct TWorker
    {
        QString folder;
        std::unique_ptr<TCompilerProcess> process;
        std::optional<TPrintStep> step; ///< the package whose compiler runs
        // A failure whose log is copied on a thread of its own; its folder gets no new package until the copy is in
        // place, since the next compiler there would write its log over the one being copied.
        std::unique_ptr<TErrorLogCopyJob> copy;
        TStepJudgement copied;
    };

    void scheduleNext();
    void startNext();
    void startOn(TWorker &worker, const QString &package);
    void onCompilerEnded(TWorker *worker, const TCompilerEnd &end);
    void onLogCopied(TWorker *worker);
    void finishPackage(const TPackageResult &result);
    void failOnFile(const QString &message);
    /// A failure whose error log could not be kept (failWithoutLog): the package fails with `message` as its
    /// reason, and the run goes on. `base` holds what was judged (or at least the package's path).
    void failWithoutLog(TPackageResult base, const QString &message);
    TListedEntry listedEntry() const;
    void removeFromQueue(const QString &package);
    bool anyBusy() const;
    /// The packages that a compiler has in hand or whose log is being copied: none of them is started again.
    QStringList packagesTaken() const;

    TSortedListModel *m_queue;
    TSortedListModel *m_logs;
    TPrintRunConfig m_config;
    std::vector<std::unique_ptr<TWorker>> m_workers;
    bool m_running = false;
    bool m_cancelRequested = false;
    bool m_stopping = false;
    bool m_nextPending = false;
    std::optional<QString> m_fileError;
};
