#include "app/Unit1.h"

#include "app/Settings.h"
#include "platform/Cursors.h"
#include "platform/DialogSeam.h"
#include "platform/FileSystem.h"
#include "platform/HandlerGuard.h"
#include "platform/ProgramLocation.h"
#include "support/FormPosition.h"
#include "support/SettingsVars.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>

TForm1::TForm1(QWidget *parent, const QString &programFolder)
    : QMainWindow(parent)
    , Timer1(new QTimer(this))
{
    setupUi(this);
    setCentralWidget(ClientArea);
    // A single, non-sizeable border: the client area keeps the layout's size.
    ClientArea->setFixedSize(597, 412);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
    move(161, 79);

    OpenDialog1.Filter = QStringLiteral("Package Files (*.opf)|*.opf");
    OpenDialog1.AllowMultiSelect = false;
    Timer1->setInterval(1000);

    connectHandlers();
    ConnectPrintRun();
    SetUpLogsPopup();
    setAcceptDrops(true);

    ProgramFolder = programFolder.isEmpty() ? LocateProgramFolder() : programFolder;
    GuardHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers()
{
    // Every handler runs guarded: a file error ends it with the error report, and the program goes on.
    const auto on = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { GuardHandler([this, handler] { (this->*handler)(); }); });
    };
    on(Exit1, &QAction::triggered, &TForm1::Exit1Click);
    on(hbAddPackages, &THotLabel::clicked, &TForm1::hbAddPackagesClick);
    on(AddPackages1, &QAction::triggered, &TForm1::hbAddPackagesClick);
    on(hbAddFolder, &THotLabel::clicked, &TForm1::hbAddFolderClick);
    on(AddFolder1, &QAction::triggered, &TForm1::hbAddFolderClick);
    on(hbDeletePackages, &THotLabel::clicked, &TForm1::hbDeletePackagesClick);
    on(DeletePackages1, &QAction::triggered, &TForm1::hbDeletePackagesClick);
    on(hbPublish, &THotLabel::clicked, &TForm1::hbPublishClick);
    on(Publish1, &QAction::triggered, &TForm1::hbPublishClick);
    on(hbCancelPrintRun, &THotLabel::clicked, &TForm1::hbCancelPrintRunClick);
    on(CancelPrintRun1, &QAction::triggered, &TForm1::hbCancelPrintRunClick);
    on(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    on(hbViewErrorLog, &THotLabel::clicked, &TForm1::hbViewErrorLogClick);
    on(View1, &QAction::triggered, &TForm1::hbViewErrorLogClick);
    on(hbDeleteErrorLogs, &THotLabel::clicked, &TForm1::hbDeleteErrorLogsClick);
    on(Delete1, &QAction::triggered, &TForm1::hbDeleteErrorLogsClick);
    on(QueueAgain1, &QAction::triggered, &TForm1::QueueAgain1Click);
    on(Options1, &QAction::triggered, &TForm1::Options1Click);
    on(About1, &QAction::triggered, &TForm1::About1Click);
}

void TForm1::FormCreate()
{
    RegisterHandCursor();
    ProgramFolder = IncludeTrailingPathDelimiter(ProgramFolder);
    // Before anything is written there: another program using the folder keeps it to itself.
    if (!ClaimProgramFolder())
        return;

    const QString settingsFile = SettingsFilePath();
    QStringList settingsNotices;
    const bool settingsRead = GuardHandler([&] {
        if (!FileExists(settingsFile))
            SaveSettings();
        settingsNotices = ReadSettingsFile(settingsFile);
    });
    for (const QString &notice : std::as_const(settingsNotices))
        Dialogs().Information(notice);
    if (!settingsRead) {
        // The error report has been shown; start with the defaults rather than with empty folders, which
        // would send the compiler check and the dialogs to whatever the current directory happens to be.
        PackageFolder = ProgramFolder;
        CompilerFolder = ProgramFolder;
    }
    OpenDialog1.InitialDir = PackageFolder;

    hbAddFolder->setEnabled(true);
    OpenDialog1.AllowMultiSelect = true;
    ListErrorLogs();
    UpdateLogCommands();
    OpenQueueJournal();
}

void TForm1::FormShow()
{
    if (m_folderInUse)
        return;
    LoadFormPosition(this, SettingsFilePath(), QStringLiteral("Form"));
    // A place stored for a monitor no longer attached, or edited by hand, must not hide the window.
    BringWithinReach(this);
}

void TForm1::FormDestroy()
{
    if (m_folderInUse)
        return;
    CloseQueueJournal();
    SaveSettings();
}

void TForm1::SaveSettings()
{
    const QString settingsFile = SettingsFilePath();
    WriteSettingsFile(settingsFile);
    SaveFormPosition(this, settingsFile, QStringLiteral("Form"));
}

void TForm1::Exit1Click()
{
    // Posted, not immediate: the window closes once the current event has been handled.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        m_shown = true;
        GuardHandler([this] { FormShow(); });
    }
    QMainWindow::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (HoldCloseUntilRunEnds()) {
        event->ignore();
        return;
    }
    if (!m_destroyed) {
        m_destroyed = true;
        GuardHandler([this] { FormDestroy(); });
    }
    event->accept();
}

void TForm1::UpdatePackageCommands()
{
    // During a print run Publish and Delete package(s) stay disabled, whatever is added: the run compiles new
    // entries itself, and a second run or a deletion must not start nested inside it.
    const bool any = !m_running && lbPackages->Count() > 0;
    hbDeletePackages->setEnabled(any);
    DeletePackages1->setEnabled(any);
    hbPublish->setEnabled(any);
    Publish1->setEnabled(any);
}

void TForm1::UpdateLogCommands()
{
    const bool any = lbLogs->Count() > 0;
    hbDeleteErrorLogs->setEnabled(any);
    Delete1->setEnabled(any);
    hbViewErrorLog->setEnabled(any);
    View1->setEnabled(any);
    QueueAgain1->setEnabled(any);
}
