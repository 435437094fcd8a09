#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/ListBox.h"
#include "printrun/CompilerMirror.h"
#include "printrun/PrintRun.h"
#include "support/Packages.h"
#include "support/ScopedEnv.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

// A print run with two compilers side by side, the stand-in as real processes: the same results as with one,
// the packages in hand shown, Cancel and the stop, and the fallback to one compiler.
class TestParallelRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoCompilers_giveTheSameResultsAsOne();
    void sameNameFailingAtOnce_eachKeepsItsOwnLog();
    void packagesInHand_areShownInBold();
    void cancel_finishesBothInHand_andTheStopQuestionStopsBoth();
    void mirrorThatCannotBeMade_runsWithOneCompilerAndSaysSoOnce();
    void compilerFolderInUseAndNoMirror_refusesTheRunAndSaysWhy();

private:
    void openForm();
    QString book(const QString &relative, std::optional<TPackageFault> fault = std::nullopt);
    void publishAndWait();
    TListBox *packages() { return m_form->findChild<TListBox *>(u"lbPackages"_s); }
    TListBox *logs() { return m_form->findChild<TListBox *>(u"lbLogs"_s); }

    // init creates the folder and the dialogs anew for each test; m_form stays null until
    // openForm, so a test can prepare files before the window exists.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTestDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;
    // The program, compiler and book paths end in '/', because file names are appended to them
    // directly.
    QString m_program;
    QString m_compiler;
    QString m_books;
    QString m_cache; // where the print run keeps its mirrors of the compiler folder
};

// A skip in initTestCase skips every test of the class, so a machine with one processor reports
// them as skipped, not failed.
void TestParallelRun::initTestCase()
{
    if (QThread::idealThreadCount() < 2)
        QSKIP("two compilers at once need two processors");
}

void TestParallelRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = m_dir->filePath(u"program"_s) + u"/"_s;
    m_compiler = m_dir->filePath(u"compiler"_s) + u"/"_s;
    m_books = m_dir->filePath(u"books"_s) + u"/"_s;
    QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_compiler) && QDir().mkpath(m_books));
    QVERIFY2(!InstallStandin(m_compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
#ifdef Q_OS_WIN
    // Windows has no variable that moves the cache: the test program's own, under the local application data.
    m_cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // On Windows this path survives from test to test, and a test may leave either a plain file or
    // a folder there, so both kinds are removed. The parent is created because some tests write a
    // file at this very path.
    QFile::remove(m_cache);
    QDir(m_cache).removeRecursively();
    QVERIFY(QDir().mkpath(QFileInfo(m_cache).path()));
#else
    // Only the path is set, and nothing is created there, so a test can put a file in its place.
    // It lies in the temporary folder and disappears with it.
    m_cache = m_dir->filePath(u"cache"_s);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache));
#endif
    m_dialogs = std::make_unique<TTestDialogs>();
    SimultaneousCompilers = 2;
}

void TestParallelRun::cleanup()
{
    // Goes back to one compiler, then takes the window down before the dialogs and folders it was
    // working with.
    SimultaneousCompilers = 1;
    m_form.reset();
    m_dialogs.reset();
    m_dir.reset();
#ifdef Q_OS_WIN
    QFile::remove(m_cache);
    QDir(m_cache).removeRecursively();
#endif
}

void TestParallelRun::openForm()
{
    m_form = std::make_unique<TForm1>(nullptr, m_program);
    CompilerFolder = m_compiler;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// Writes a valid package, or a broken one when a fault is given, and returns its full path so that
// calls can stand inside a batch. A failed write ends the program, as the check macros cannot be
// used in a function returning a value.
QString TestParallelRun::book(const QString &relative, std::optional<TPackageFault> fault)
{
    const QString path = m_books + relative;
    if (!(fault ? WriteBrokenPackage(path, *fault) : WriteValidPackage(path)))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// PrintRunning must already be true when the click returns, since the wait checks it at once. The
// wait keeps the event loop turning, which the run's signals and processes need.
void TestParallelRun::publishAndWait()
{
    QTest::mouseClick(m_form->findChild<THotLabel *>(u"hbPublish"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->PrintRunning(), 60000);
}

void TestParallelRun::twoCompilers_giveTheSameResultsAsOne()
{
    openForm();
    packages()->Items()->AddBatch({ book(u"a/Alpha.opf"_s), book(u"b/Beta.opf"_s, TPackageFault::NoSpine),
                                      book(u"c/Gamma.opf"_s), book(u"d/Delta.opf"_s, TPackageFault::MissingManifestItem),
                                      book(u"e/Eps.opf"_s) },
        true);
    m_form->UpdatePackageCommands();
    // The peak is sampled whenever a package starts, which is when the number in hand grows.
    int mostInHand = 0;
    connect(m_form->PrintRun(), &TPrintRun::packageStarted, this,
        [&] { mostInHand = std::max(mostInHand, int(m_form->PrintRun()->PackagesInHand().size())); });
    // Long enough for the first compiler to be still busy when the second starts. The variable has
    // to stay set during the whole run, as later compilers are started with it too.
    const TScopedEnv slow("QUARVEL_SLEEP_MS", "200"_ba);

    publishAndWait();

    QCOMPARE(mostInHand, 2);
    // Failed packages leave the queue as well; they remain visible through their log entries.
    QCOMPARE(packages()->Count(), 0);
    QCOMPARE(logs()->Items()->Items(), (QStringList { u"Beta"_s, u"Delta"_s }));
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files), (QStringList { u"Beta.err"_s, u"Delta.err"_s }));
    QFile beta(m_program + u"Beta.err"_s);
    QVERIFY(beta.open(QIODevice::ReadOnly) && beta.readAll().contains("<spine>"));
    // Progress counts finished packages, not successes: 3 good and 2 broken make 5.
    QCOMPARE(m_form->findChild<QProgressBar *>(u"ProgressBar1"_s)->value(), 5);
    QVERIFY(m_dialogs->informations.isEmpty() && m_dialogs->errorReports.isEmpty());
}

void TestParallelRun::sameNameFailingAtOnce_eachKeepsItsOwnLog()
{
    openForm();
    // Both files are called Book.opf, so their logs would share one name; the different faults
    // keep the failures distinct.
    packages()->Items()->AddBatch(
        { book(u"one/Book.opf"_s, TPackageFault::NoSpine), book(u"two/Book.opf"_s, TPackageFault::WrongRoot) }, true);
    m_form->UpdatePackageCommands();

    publishAndWait();

    // Two failures judged side by side are written one after the other, each under an entry of its own; which of
    // the two ends first, and so keeps the plain name, is up to the compilers.
    const QStringList entries = logs()->Items()->Items();
    QVERIFY2(entries == (QStringList { u"Book"_s, u"Book (one)"_s }) || entries == (QStringList { u"Book"_s, u"Book (two)"_s }),
        qPrintable(entries.join(u", "_s)));
    // The order is reversed against the log list: in file names the space of "Book (one).err"
    // sorts before the dot of "Book.err".
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files, QDir::Name),
        (QStringList { entries[1] + u".err"_s, u"Book.err"_s }));
}

void TestParallelRun::packagesInHand_areShownInBold()
{
    openForm();
    const QStringList queued { book(u"A.opf"_s), book(u"B.opf"_s), book(u"C.opf"_s) };
    packages()->Items()->AddBatch(queued, true);
    m_form->UpdatePackageCommands();
    // Keeps both packages in hand while the checks below look at the list.
    const TScopedEnv slow("QUARVEL_SLEEP_MS", "400"_ba);
    QTest::mouseClick(m_form->findChild<THotLabel *>(u"hbPublish"_s), Qt::LeftButton);
    QTRY_COMPARE(m_form->PrintRun()->PackagesInHand().size(), 2);

    QVERIFY(packages()->Emphasized(queued[0]) && packages()->Emphasized(queued[1]));
    // The third package is queued but not started, so being in the queue alone does not make an
    // entry bold.
    QVERIFY(!packages()->Emphasized(queued[2]));
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->PrintRunning(), 10000);
    QVERIFY(!packages()->Emphasized(queued[2]));
}

void TestParallelRun::cancel_finishesBothInHand_andTheStopQuestionStopsBoth()
{
    openForm();
    const QStringList queued { book(u"A.opf"_s), book(u"B.opf"_s), book(u"C.opf"_s), book(u"D.opf"_s) };
    packages()->Items()->AddBatch(queued, true);
    m_form->UpdatePackageCommands();
    auto *cancel = m_form->findChild<THotLabel *>(u"hbCancelPrintRun"_s);
    {
        // The first Cancel: both packages in hand are finished, nothing else starts.
        const TScopedEnv slow("QUARVEL_SLEEP_MS", "500"_ba);
        QTest::mouseClick(m_form->findChild<THotLabel *>(u"hbPublish"_s), Qt::LeftButton);
        QTRY_COMPARE(m_form->PrintRun()->PackagesInHand().size(), 2);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->PrintRunning(), 10000);
        // A and B were finished and left the queue; C and D never started, which leaves
        // queued.mid(2).
        QCOMPARE(packages()->Items()->Items(), queued.mid(2));
    }
    {
        // The stop: both compilers end now and both packages stay queued.
        const TScopedEnv hang("QUARVEL_HANG", "1"_ba);
        // The second run starts with what the first left over, so C and D are in hand now.
        QTest::mouseClick(m_form->findChild<THotLabel *>(u"hbPublish"_s), Qt::LeftButton);
        QTRY_COMPARE(m_form->PrintRun()->PackagesInHand().size(), 2);
        // The first Cancel of this run asks nothing. The second one asks, and needs its reply
        // queued before the click.
        QTest::mouseClick(cancel, Qt::LeftButton);
        m_dialogs->questionReplies << true;
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Being at index 0 shows that no earlier Cancel asked a question. If none was asked, value
        // gives an empty entry and the comparison fails without a crash.
        QCOMPARE(m_dialogs->questionsAsked.value(0).first,
            u"quarVEL is still compiling C, D. Stop it now? The packages stay in the queue."_s);
        // A hanging compiler does not end by itself, so a run that ends within five seconds was
        // stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->PrintRunning(), 5000);
        QCOMPARE(packages()->Items()->Items(), queued.mid(2));
        // A stopped package counts as neither done nor failed, so it leaves no log.
        QCOMPARE(logs()->Count(), 0);
    }
}

void TestParallelRun::mirrorThatCannotBeMade_runsWithOneCompilerAndSaysSoOnce()
{
    // A file where the cache folder should be.
    QVERIFY(WriteBytes(m_cache, "not a folder"));
    openForm();
    // The second run meets the same obstacle, which is what shows that the message is not
    // repeated.
    for (int run = 0; run < 2; ++run) {
        packages()->Items()->AddBatch({ book(u"A%1.opf"_s.arg(run)), book(u"B%1.opf"_s.arg(run)) }, true);
        m_form->UpdatePackageCommands();
        int mostInHand = 0;
        const auto connection = connect(m_form->PrintRun(), &TPrintRun::packageStarted, this,
            [&] { mostInHand = std::max(mostInHand, int(m_form->PrintRun()->PackagesInHand().size())); });
        publishAndWait();
        // The lambda holds a reference to mostInHand, which ends with this pass of the loop, so it
        // must not stay connected for the next run.
        disconnect(connection);
        // SimultaneousCompilers is still 2 here, so a peak of 1 is the fallback at work.
        QCOMPARE(mostInHand, 1);
        QCOMPARE(packages()->Count(), 0);
    }
    QCOMPARE(m_dialogs->informations.size(), 1);
    QVERIFY2(m_dialogs->informations.first().startsWith(u"The compiler folder could not be copied to "_s),
        qPrintable(m_dialogs->informations.first()));
    QVERIFY(m_dialogs->informations.first().endsWith(u"\r\n\r\nThe packages are compiled one at a time."_s));
}

void TestParallelRun::compilerFolderInUseAndNoMirror_refusesTheRunAndSaysWhy()
{
    // Another run holds the compiler folder, and no mirror can stand in for it (a file where the cache should be).
    const TCompilerFolders other = PrepareCompilerFolders(m_compiler, 1, m_dir->filePath(u"other cache"_s));
    QCOMPARE(other.folders, QStringList { m_compiler });
    QVERIFY(WriteBytes(m_cache, "not a folder"));
    openForm();
    packages()->Items()->AddBatch({ book(u"A.opf"_s) }, true);
    m_form->UpdatePackageCommands();

    QTest::mouseClick(m_form->findChild<THotLabel *>(u"hbPublish"_s), Qt::LeftButton);
    // Checked without waiting: the refusal happens within the click, before any compiler starts.
    QVERIFY(!m_form->PrintRunning());
    QCOMPARE(m_dialogs->informations.size(), 1);
    QVERIFY2(m_dialogs->informations.first().startsWith(
                 u"The compiler folder %1 is in use by another print run."_s.arg(QDir::toNativeSeparators(m_compiler))),
        qPrintable(m_dialogs->informations.first()));
    // The package stays queued and Publish stays enabled, so the user can try again once the
    // folder is free.
    QCOMPARE(packages()->Count(), 1);
    QVERIFY(m_form->findChild<THotLabel *>(u"hbPublish"_s)->isEnabled());
}

QTEST_MAIN(TestParallelRun)
#include "tst_parallelrun.moc"
