/*
 * Makes whole print runs in a real TForm1 whose compiler folder holds a Windows executable, then
 * checks the two lists, the ".err" files and the recorded messages. init gives each test new
 * folders and a dialog recorder; the test installs the executable, writes packages, calls
 * openForm, fills the queue and publishes, and cleanup takes it all down. The Wine prefix is
 * shared between the tests, because making it is slow.
 */
#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/ListBox.h"
#include "printrun/Wine.h"
#include "support/Packages.h"
#include "support/SettingsVars.h"
#include "support/TestDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Publish with the stand-in built as a Windows program, through Wine, in the real main window: the same results
// as the native stand-in, a package path Wine cannot pass, and the runs Wine cannot make refused up front.
class TestWineRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fivePackages_twoBroken_sameEntriesAndLogsAsNative();
    void packagePathWineCannotPass_failsWithItsReason();
    void wineMissing_refusesBeforeTheRun();
    void thirtyTwoBitCompilerWithoutThirtyTwoBitWine_refusesWithTheFix();

private:
    void openForm(const QString &compilerFolder);
    void publishAndWait();
    QString installWindowsStandin(const QString &variable);
    TListBox *list(const char *name) { return m_form->findChild<TListBox *>(QLatin1String(name)); }

    std::unique_ptr<QTemporaryDir> m_prefix;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTestDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;
    QString m_program;
    QString m_compiler;
};

void TestWineRun::initTestCase()
{
    // A skip here passes over every test in the class, so the tests themselves need not check for
    // Wine or the 64-bit program again.
    if (FindWine(QString()).isEmpty() || qEnvironmentVariable("ZEMBRIX_STANDIN_WIN64").isEmpty())
        QSKIP("needs Wine and the stand-in built with MinGW-w64 (scripts/deps/test-wine.list)");
    QString prefix = qEnvironmentVariable("ZEMBRIX_TEST_WINEPREFIX");
    if (prefix.isEmpty()) {
        m_prefix = std::make_unique<QTemporaryDir>();
        prefix = m_prefix->filePath(u"wine-prefix"_s);
    }
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
}

void TestWineRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Both folder strings end in a slash because file names are appended to them directly, as in
    // m_program + "Beta.err".
    m_program = m_dir->filePath(u"program"_s) + u"/"_s;
    // The space in the folder name makes the runs use a compiler path that would break if it were
    // split at spaces.
    m_compiler = m_dir->filePath(u"Program Files/quarVEL"_s) + u"/"_s;
    QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_compiler));
    m_dialogs = std::make_unique<TTestDialogs>();
}

void TestWineRun::cleanup()
{
    // The form goes first, while the dialog recorder and the folders it works with still exist. A
    // test skipped before openForm leaves m_form null, and reset does nothing then.
    m_form.reset();
    m_dialogs.reset();
    m_dir.reset();
}

// Returns the installed path, or an empty string if the variable is unset or the copy fails.
// QFile::copy does not overwrite, so it relies on the new folder from init.
QString TestWineRun::installWindowsStandin(const QString &variable)
{
    const QString source = qEnvironmentVariable(variable.toLatin1().constData());
    const QString target = m_compiler + u"quarVel.exe"_s;
    return !source.isEmpty() && QFile::copy(source, target) ? target : QString();
}

void TestWineRun::openForm(const QString &compilerFolder)
{
    m_form = std::make_unique<TForm1>(nullptr, m_program);
    // Assigned after the form is constructed, so it replaces whatever the constructor may have
    // left in this global.
    CompilerFolder = compilerFolder;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestWineRun::publishAndWait()
{
    // A refused run leaves PrintRunning() false, so the wait ends at once; a started one has up to
    // 300000 ms, five minutes.
    QTest::mouseClick(m_form->findChild<THotLabel *>(u"hbPublish"_s), Qt::LeftButton);
    // The first use of a prefix makes it, which takes a while on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->PrintRunning(), 300000);
}

void TestWineRun::fivePackages_twoBroken_sameEntriesAndLogsAsNative()
{
    QVERIFY(!installWindowsStandin(u"ZEMBRIX_STANDIN_WIN64"_s).isEmpty());
    QStringList queued;
    for (const QString &name : { u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s, u"Eps"_s })
        queued << m_dir->filePath(u"books/"_s + name + u".opf"_s);
    // Good and broken packages alternate, so the run has to go on after a failure: positions 1 and
    // 3 are Beta and Delta, the two names expected in the log list and on disk.
    QVERIFY(WriteValidPackage(queued[0]) && WriteBrokenPackage(queued[1], TPackageFault::NoSpine));
    QVERIFY(WriteValidPackage(queued[2]) && WriteBrokenPackage(queued[3], TPackageFault::MissingManifestItem));
    QVERIFY(WriteValidPackage(queued[4]));
    openForm(m_compiler);
    list("lbPackages")->Items()->AddBatch(queued, true);
    m_form->UpdatePackageCommands();

    publishAndWait();

    QVERIFY2(m_dialogs->informations.isEmpty(), qPrintable(m_dialogs->informations.join(u"; "_s)));
    QCOMPARE(list("lbPackages")->Count(), 0);
    QCOMPARE(list("lbLogs")->Items()->Items(), (QStringList { u"Beta"_s, u"Delta"_s }));
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files), (QStringList { u"Beta.err"_s, u"Delta.err"_s }));
    QFile beta(m_program + u"Beta.err"_s);
    QVERIFY(beta.open(QIODevice::ReadOnly));
    // The Windows program's own log, read from its folder here.
    QVERIFY(beta.readAll().contains("<spine>"));
}

void TestWineRun::packagePathWineCannotPass_failsWithItsReason()
{
    QVERIFY(!installWindowsStandin(u"ZEMBRIX_STANDIN_WIN64"_s).isEmpty());
    // A question mark is allowed in a Linux file name but not in a Windows one.
    const QString odd = m_dir->filePath(u"books/What? A Book.opf"_s);
    QVERIFY(WriteValidPackage(odd));
    openForm(m_compiler);
    list("lbPackages")->Items()->AddBatch({ odd }, true);
    m_form->UpdatePackageCommands();

    publishAndWait();

    QCOMPARE(list("lbPackages")->Count(), 0);
    // The run itself is not refused here: the package is taken from the queue and listed as
    // failed, under its file name without ".opf".
    QCOMPARE(list("lbLogs")->Items()->Items(), QStringList { u"What? A Book"_s });
    QFile log(m_program + u"What? A Book.err"_s);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(text.contains("\r\n\r\nERROR: quarVEL could not be started: Wine cannot pass this package's path"), text.constData());
}

void TestWineRun::wineMissing_refusesBeforeTheRun()
{
    QVERIFY(!installWindowsStandin(u"ZEMBRIX_STANDIN_WIN64"_s).isEmpty());
    const QString book = m_dir->filePath(u"books/Alpha.opf"_s);
    QVERIFY(WriteValidPackage(book));
    openForm(m_compiler);
    list("lbPackages")->Items()->AddBatch({ book }, true);
    m_form->UpdatePackageCommands();
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "");

    m_form->hbPublishClick();
    // Restored before the checks, since a failing QCOMPARE returns from the test at once and would
    // leave later tests with an empty PATH.
    qputenv("PATH", path);

    QCOMPARE(m_dialogs->informations,
        QStringList { u"quarVel.exe is a Windows program. Install Wine to run it on this system (Debian: apt install wine)."_s });
    QVERIFY(!m_form->PrintRunning());
    QCOMPARE(list("lbPackages")->Count(), 1);
}

void TestWineRun::thirtyTwoBitCompilerWithoutThirtyTwoBitWine_refusesWithTheFix()
{
    if (qEnvironmentVariable("ZEMBRIX_STANDIN_WIN32").isEmpty())
        QSKIP("needs the stand-in built with the 32-bit MinGW-w64 compiler");
    QVERIFY(!installWindowsStandin(u"ZEMBRIX_STANDIN_WIN32"_s).isEmpty());
    const QString book = m_dir->filePath(u"books/Alpha.opf"_s);
    QVERIFY(WriteValidPackage(book));
    openForm(m_compiler);
    list("lbPackages")->Items()->AddBatch({ book }, true);
    m_form->UpdatePackageCommands();

    publishAndWait();

    // Which way this goes depends on the machine's Wine. No message means that the run was made
    // and took the package from the queue; otherwise exactly one message must name the packages to
    // install.
    if (m_dialogs->informations.isEmpty()) {
        // A Wine with 32-bit support runs it like any other.
        QCOMPARE(list("lbPackages")->Count(), 0);
        return;
    }
    QCOMPARE(m_dialogs->informations.size(), 1);
    QVERIFY2(m_dialogs->informations.first().contains(u"Install the 32-bit Wine packages"_s),
        qPrintable(m_dialogs->informations.first()));
    // Refused before any package: the queue is as it was, nothing is listed.
    QCOMPARE(list("lbPackages")->Count(), 1);
    QCOMPARE(list("lbLogs")->Count(), 0);
}

QTEST_MAIN(TestWineRun)
#include "tst_winerun.moc"
