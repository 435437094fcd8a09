#pragma once
#include "platform/OpenDialog.h"
#include "ui_Unit1.h"

#include <QDateTime>
#include <QMainWindow>
#include <QTimer>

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
    void Options1Click();
    void About1Click();

    TOpenDialog OpenDialog1;
    QTimer *Timer1;

    // Print run state: the Cancel request the run reads before each package, and when the run started.
    bool CancelRequested = false;
    QDateTime RunStartTime;
    /// True from the start of a print run to its end (either end).
    bool PrintRunning() const { return m_running; }
    /// The journal that keeps the queue on disk while the program runs (Unit1Journal.cpp).
    TQueueJournal *QueueJournal() const { return m_journal; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectHandlers();
    void ListErrorLogs();
    // The print run's steps (Unit1PrintRun.cpp).
    void EnterRunningState();
    bool PublishQueue();
    void EndRunNormally();
    void EndRunCancelled();
    bool HoldCloseUntilRunEnds();
    void OpenQueueJournal();
    void CloseQueueJournal();

    bool m_shown = false;
    bool m_destroyed = false;
    bool m_running = false;
    bool m_closeAfterRun = false; // a close request arrived during the run; honoured when it has ended
    TQueueJournal *m_journal = nullptr;
};
