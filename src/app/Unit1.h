#pragma once
#include "platform/OpenDialog.h"
#include "printrun/PrintRun.h"
#include "ui_Unit1.h"

#include <QDateTime>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>

class TDesktopNotifier;

class TPrintRun;
class TWineSession;
struct TPackageResult;

class TQueueJournal;

/// The main window: the package queue above, the failed printings below, the menu, the progress bar and
/// the elapsed time. Handlers are thin: they read controls, call the subsystem that does the work, and
/// apply the command-state rules.
class TForm1 : public QMainWindow, private Ui::TForm1
{
    Q_OBJECT
public:
    /// `programFolder` overrides the executable's folder (tests run the window on a folder of their own).
    explicit TForm1(QWidget *parent = nullptr, const QString &programFolder = QString());
    ~TForm1() override;

    // Command-state rules: the package commands follow lbPackages, the log commands follow lbLogs.
    void UpdatePackageCommands();
    void UpdateLogCommands();

    /// Writes the settings, then the window's bounds, to Zembrix.ini in the program folder.
    void SaveSettings();

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void Exit1Click();
    void hbAddPackagesClick();
    void hbAddFolderClick();
    void hbDeletePackagesClick();
    void hbPublishClick();
    void hbCancelPrintRunClick();
    void Timer1Timer();
    void hbViewErrorLogClick();
    void hbDeleteErrorLogsClick();
    void QueueAgain1Click();
    void Options1Click();
    void About1Click();

    TOpenDialog OpenDialog1;
    QTimer *Timer1;

    // Print run state: the Cancel request the run reads before each package, and when the run started.
    bool CancelRequested = false;
    QDateTime RunStartTime;
    /// True from the start of a print run to its end (either end).
    bool PrintRunning() const { return m_running; }
    /// The run in progress (or the last one): its packages in hand, its cancel state.
    TPrintRun *PrintRun() const { return m_run; }

    /// Queues the package files and imports the folders among `urls`, as Add package(s) and Add folder do, without
    /// changing PackageFolder (Unit1Drop.cpp).
    void PackagesDropped(const QList<QUrl> &urls);

    /// Tells a user who works in another window that the print run has ended: a desktop notification and a
    /// request for attention from the window's task bar entry. Nothing while the window is the active one
    /// (Unit1Desktop.cpp).
    void AnnounceRunEnd(bool cancelled, int printed, int failed, qint64 elapsedMs);

    /// The journal that keeps the queue on disk while the program runs (Unit1Journal.cpp).
    TQueueJournal *QueueJournal() const { return m_journal; }
    /// True when another program was using the program folder at start: this window has said so, read and written
    /// nothing there, and is to end without being shown.
    bool ProgramFolderInUse() const { return m_folderInUse; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Files and folders dragged onto the package list (Unit1Drop.cpp).
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void connectHandlers();
    void ListErrorLogs();
    // The error log list's context menu and the entries a successful compile took away (Unit1Logs.cpp).
    void SetUpLogsPopup();
    void lbLogsContextPopup(const QPoint &position);
    void RemoveLogEntries(const QStringList &entries);
    // The print run's steps (Unit1PrintRun.cpp).
    void ConnectPrintRun();
    void EnterRunningState();
    bool StartWine(const TPrintRunConfig &config);
    bool AbandonWineStart();
    void ShowPackagesInHand();
    void PackageFinished(const TPackageResult &result);
    void RunEnded(bool completed);
    void EndRunNormally();
    void EndRunCancelled();
    bool HoldCloseUntilRunEnds();
    bool AskToStopCompiler(bool atExit);
    void ShowCancelTaken();

    bool ClaimProgramFolder();
    void OpenQueueJournal();
    void CloseQueueJournal();

    bool m_shown = false;
    bool m_destroyed = false;
    bool m_running = false;
    TPrintRun *m_run = nullptr;
    TWineSession *m_wine = nullptr; // readies Wine's server when the compiler is a Windows program
    bool m_wineStarting = false;
    TPrintRunConfig m_pendingRun; // the run to start once Wine is ready
    bool m_mirrorProblemShown = false; // the compiler folder could not be mirrored: said once, not at every run
    bool m_closeAfterRun = false; // a close request arrived during the run; honoured when it has ended
    QMenu *m_logsPopup = nullptr;

    // Dragging onto the package list (Unit1Drop.cpp).
    bool overPackageList(const QPoint &position) const;
    void offerDrop(QDragMoveEvent *event);
    /// Returns the package files and folders left out for names that are no text.
    qsizetype importDroppedFolder(const QString &folder);
    bool m_dragUsable = false; // the drag in progress holds at least one package file or folder

    // The run's end on the desktop (Unit1Desktop.cpp).
    TDesktopNotifier *m_notifier = nullptr;
    int m_runPrinted = 0; // packages of the current run that printed
    int m_runFailed = 0; // packages of the current run that failed

    TQueueJournal *m_journal = nullptr;
    bool m_folderInUse = false; // another program holds the program folder: this window touches nothing there
    bool m_journalStuck = false; // a damaged journal that could not be put aside stays untouched
    bool m_keepQueueAtExit = false; // closed during a print run: what is left queued is offered at the next start
};

/// The notice shown when the program folder is in use by another program (a window or a batch run).
QString FolderInUseMessage(const QString &folder);
