#include "app/Unit1.h"

#include "app/Settings.h"
#include "platform/Cursors.h"
#include "platform/FileSystem.h"
#include "platform/HandlerGuard.h"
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

    ProgramFolder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    GuardHandler([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers()
{
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(hbAddPackages, &THotLabel::clicked, this, &TForm1::hbAddPackagesClick);
    connect(AddPackages1, &QAction::triggered, this, &TForm1::hbAddPackagesClick);
    connect(hbAddFolder, &THotLabel::clicked, this, &TForm1::hbAddFolderClick);
    connect(AddFolder1, &QAction::triggered, this, &TForm1::hbAddFolderClick);
    connect(hbDeletePackages, &THotLabel::clicked, this, &TForm1::hbDeletePackagesClick);
    connect(DeletePackages1, &QAction::triggered, this, &TForm1::hbDeletePackagesClick);
    connect(hbPublish, &THotLabel::clicked, this, &TForm1::hbPublishClick);
    connect(Publish1, &QAction::triggered, this, &TForm1::hbPublishClick);
    connect(hbCancelPrintRun, &THotLabel::clicked, this, &TForm1::hbCancelPrintRunClick);
    connect(CancelPrintRun1, &QAction::triggered, this, &TForm1::hbCancelPrintRunClick);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(hbViewErrorLog, &THotLabel::clicked, this, &TForm1::hbViewErrorLogClick);
    connect(View1, &QAction::triggered, this, &TForm1::hbViewErrorLogClick);
    connect(hbDeleteErrorLogs, &THotLabel::clicked, this, &TForm1::hbDeleteErrorLogsClick);
    connect(Delete1, &QAction::triggered, this, &TForm1::hbDeleteErrorLogsClick);
    connect(Options1, &QAction::triggered, this, &TForm1::Options1Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
}

void TForm1::FormCreate()
{
    RegisterHandCursor();
    ProgramFolder = IncludeTrailingPathDelimiter(ProgramFolder);

    const QString settingsFile = SettingsFilePath();
    const bool settingsRead = GuardHandler([&] {
        if (!FileExists(settingsFile))
            SaveSettings();
        ReadSettingsFile(settingsFile);
    });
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
}

void TForm1::FormShow()
{
    LoadFormPosition(this, SettingsFilePath(), QStringLiteral("Form"));
}

void TForm1::FormDestroy()
{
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
    if (!m_destroyed) {
        m_destroyed = true;
        GuardHandler([this] { FormDestroy(); });
    }
    event->accept();
}

void TForm1::UpdatePackageCommands()
{
    const bool any = lbPackages->Count() > 0;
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
}
