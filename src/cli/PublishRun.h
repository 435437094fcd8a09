#pragma once
#include "printrun/EngineConfig.h"

#include <QObject>
#include <QString>

class TPrintRun;
class TProgressPrinter;
class TQueueJournal;
class TReportKeeper;
class TRunLauncher;
class TSortedListModel;
struct TPackageResult;

/// A publish run of the batch command once everything is checked: the engine's print run started through the
/// shared launcher, the queue journalled, the progress printed and the reports kept, interrupts taken as the
/// window's Cancel and stop. Exec() returns when the run has ended.
class TPublishRun : public QObject
{
    Q_OBJECT
public:
    /// `queue` holds the packages (and loses each one as it is done); `logs` the error logs' entries as the window
    /// would list them; `journal` is claimed for the logs folder. None is owned.
    TPublishRun(const TEngineConfig &config, TSortedListModel *queue, TSortedListModel *logs, TQueueJournal *journal,
        TReportKeeper *reports, TProgressPrinter *progress, QObject *parent = nullptr);
    ~TPublishRun() override;

    /// The queue was taken from the journal of a run that did not finish: if this run ends before doing anything,
    /// the journal stays for the next try.
    void SetResumed(bool resumed) { m_resumed = resumed; }
    /// Runs and returns the exit status.
    int Exec();

private:
    void showInHand();
    void packageStarted();
    void packageFinished(const TPackageResult &result);
    void packageStopped(const TPackageResult &result);
    void interrupted(int count);

    TEngineConfig m_config;
    TSortedListModel *m_queue;
    TQueueJournal *m_journal;
    TReportKeeper *m_reports;
    TProgressPrinter *m_progress;
    TPrintRun *m_run;
    TRunLauncher *m_launcher;
    bool m_completed = false;
    bool m_interrupted = false;
    bool m_anyEnded = false; // a package of this run was judged or stopped
    bool m_resumed = false;
    QString m_refusal; // Wine cannot run the compiler
    QString m_fileError; // an error log could not be written: the run stopped
};
