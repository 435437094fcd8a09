#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/ListBox.h"
#include "printrun/PrintRun.h"
#include "support/Packages.h"
#include "support/Processes.h"
#include "support/ScopedEnv.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#ifdef ZEMBRIX_HAVE_QPA
#include <qpa/qwindowsysteminterface.h>
#endif

using namespace Qt::StringLiterals;

// The print run of the main window with the stand-in compiler as a real process: Publish, Cancel, the timer,
// the running state, the faults that stop a run, and what may happen nested inside it.
class TestPrintRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void run_fiveWithTwoFailures_recordsFailuresAndEmptiesTheQueue();
    void eachPackage_repaintsTheQueueOnce();
    void refusal_showsItsMessageAndChangesNothing_data();
    void refusal_showsItsMessageAndChangesNothing();
    void cancelDuringTheThirdOfFive_finishesItAndStops_data();
    void cancelDuringTheThirdOfFive_finishesItAndStops();
    void elapsedTime_advancesWhileTheCompilerWorks();
    void packagesWithoutNewLog_failWithAnErrorLogOfTheirOwn_data();
    void packagesWithoutNewLog_failWithAnErrorLogOfTheirOwn();
    void sameNameInTwoFolders_twoEntriesEachWithItsLog();
    void nameDifferingOnlyInCase_replacesTheListedEntrysLog();
    void errorLogThatCannotBeWritten_reportsPathKeepsPackageAndEndsIdle();
    void duringRun_addKeepsPublishAndDeleteDisabledAndNestedPublishIsRefused();
    void resetTimer_returnsProgressToZeroUnlessANewRunStarts();
    void timer_showsElapsedTimeOrResets_data();
    void timer_showsElapsedTimeOrResets();
    void closeDuringRun_finishesThePackageThenClosesOnce_data();
    void closeDuringRun_finishesThePackageThenClosesOnce();
    void secondCancel_onAHungCompiler_asksThenStopsItAndEverythingItStarted_data();
    void secondCancel_onAHungCompiler_asksThenStopsItAndEverythingItStarted();
    void timeLimit_stopsTheCompileAndListsItsFailure();
    void input_isHandledWhileTheCompilerWorks();
    void aModalDialog_doesNotHoldTheRunUp();
    void exitDuringAHungCompile_answeredYes_closesAtOnceAndWritesSettings();

private:
    template <typename T> T *control(const char *name)
    {
        T *c = m_form->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    TListBox *packages() { return control<TListBox>("lbPackages"); }
    TListBox *logs() { return control<TListBox>("lbLogs"); }
    QProgressBar *progress() { return control<QProgressBar>("ProgressBar1"); }

    /// Opens the main window on the program folder, with the stand-in as the compiler.
    void openForm();
    /// Writes a package at `relative` under the books folder: valid, or with `fault`.
    QString book(const QString &relative, std::optional<TPackageFault> fault = std::nullopt);
    /// Queues packages as Add package(s) does: in sorted place, then the command-state rule.
    void enqueue(const QStringList &paths);
    /// Clicks "Publish ebooks"; returns when the run has ended.
    void publish();
    /// Reads a process id the stand-in wrote to `path` (0 when there is none yet).
    static qint64 readPid(const QString &path);
    /// Runs `hook` each time the progress bar advances (the step after a package), with the new position.
    void onProgress(std::function<void(int)> hook);
    /// Clicks `link` through the window system's queue, as the user's click arrives.
    void clickFromWindowSystem(QWidget *link);
    /// The state of the package and run commands: Publish, Delete package(s), Cancel, each link with its
    /// menu item (which must agree), and whether lbPackages is enabled.
    QString commandStates();
    static QByteArray read(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTestDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;
    QString m_program;
    QString m_compiler;
    QString m_books;
};

void TestPrintRun::init()
{
    PackageFolder.clear();
    CompilerFolder.clear();
    IncludeSubfolders = true;
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_program = m_dir->filePath(u"program"_s) + u"/"_s;
    m_compiler = m_dir->filePath(u"compiler"_s) + u"/"_s;
    m_books = m_dir->filePath(u"books"_s) + u"/"_s;
    QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_compiler) && QDir().mkpath(m_books));
    QVERIFY2(!InstallStandin(m_compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
    m_dialogs = std::make_unique<TTestDialogs>();
}

void TestPrintRun::cleanup()
{
    m_form.reset();
    m_dialogs.reset();
    m_dir.reset();
}

void TestPrintRun::openForm()
{
    m_form = std::make_unique<TForm1>(nullptr, m_program);
    CompilerFolder = m_compiler;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

QString TestPrintRun::book(const QString &relative, std::optional<TPackageFault> fault)
{
    const QString path = m_books + relative;
    const bool written = fault ? WriteBrokenPackage(path, *fault) : WriteValidPackage(path);
    if (!written)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPrintRun::enqueue(const QStringList &paths)
{
    packages()->Items()->AddBatch(paths, true);
    m_form->UpdatePackageCommands();
}

void TestPrintRun::publish()
{
    QTest::mouseClick(control<THotLabel>("hbPublish"), Qt::LeftButton);
    // The run goes on in the event loop after the click: wait for its end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->PrintRunning(), 60000);
}

qint64 TestPrintRun::readPid(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

void TestPrintRun::onProgress(std::function<void(int)> hook)
{
    connect(progress(), &QProgressBar::valueChanged, m_form.get(), [hook](int value) {
        if (value > 0)
            hook(value);
    });
}

void TestPrintRun::clickFromWindowSystem(QWidget *link)
{
#ifdef ZEMBRIX_HAVE_QPA
    QWindow *window = m_form->windowHandle();
    const QPointF local = link->mapTo(m_form.get(), QPointF(link->rect().center()));
    const QPointF global = m_form->mapToGlobal(local);
    using Delivery = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleMouseEvent<Delivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Delivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
#else
    Q_UNUSED(link)
    qFatal("window-system input needs Qt's platform headers");
#endif
}

QString TestPrintRun::commandStates()
{
    QString states;
    const auto add = [&](const char *link, const char *item, const QString &name) {
        const bool enabled = control<THotLabel>(link)->isEnabled();
        if (control<QAction>(item)->isEnabled() != enabled)
            states += u"(menu differs) "_s;
        states += name + (enabled ? u"+ "_s : u"- "_s);
    };
    add("hbPublish", "Publish1", u"publish"_s);
    add("hbDeletePackages", "DeletePackages1", u"delete"_s);
    add("hbCancelPrintRun", "CancelPrintRun1", u"cancel"_s);
    add("hbViewErrorLog", "View1", u"view"_s);
    add("hbDeleteErrorLogs", "Delete1", u"deleteLogs"_s);
    states += packages()->isEnabled() ? u"list+"_s : u"list-"_s;
    return states;
}

QByteArray TestPrintRun::read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestPrintRun::run_fiveWithTwoFailures_recordsFailuresAndEmptiesTheQueue()
{
    openForm();
    const QStringList queued { book(u"a/Alpha.opf"_s), book(u"b/Beta.opf"_s, TPackageFault::NoSpine),
        book(u"c/Gamma.opf"_s), book(u"d/Delta.opf"_s, TPackageFault::MissingManifestItem), book(u"e/Eps.opf"_s) };
    enqueue(queued);
    QCOMPARE(commandStates(), u"publish+ delete+ cancel- view- deleteLogs- list+"_s);

    QList<int> positions;
    QStringList statesDuringRun;
    QStringList queueAfterEach;
    onProgress([&](int value) {
        positions << value;
        statesDuringRun << commandStates();
        queueAfterEach << QString::number(packages()->Count());
    });
    publish();

    QCOMPARE(positions, (QList<int> { 1, 2, 3, 4, 5 }));
    QCOMPARE(queueAfterEach, (QStringList { u"4"_s, u"3"_s, u"2"_s, u"1"_s, u"0"_s }));
    // Running: Publish and Delete off, Cancel on, the list disabled; the log commands come on with the first
    // failure (Beta, the second package) and stay on.
    QCOMPARE(statesDuringRun.first(), u"publish- delete- cancel+ view- deleteLogs- list-"_s);
    for (int i = 1; i < statesDuringRun.size(); ++i)
        QCOMPARE(statesDuringRun.at(i), u"publish- delete- cancel+ view+ deleteLogs+ list-"_s);

    QCOMPARE(packages()->Count(), 0);
    QCOMPARE(logs()->Items()->Items(), (QStringList { u"Beta"_s, u"Delta"_s }));
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files), (QStringList { u"Beta.err"_s, u"Delta.err"_s }));
    const QByteArray beta = read(m_program + u"Beta.err"_s);
    QVERIFY(beta.contains("\r\n\r\nERROR: ") && beta.contains("<spine>") && beta.endsWith("\r\n"));
    QVERIFY(!beta.contains("\n\n") && beta.count('\n') == beta.count("\r\n"));
    QVERIFY(read(m_program + u"Delta.err"_s).contains("chapter3-missing.xhtml"));
    QVERIFY(!QFileInfo::exists(m_compiler + u"log.txt"_s));

    QCOMPARE(commandStates(), u"publish- delete- cancel- view+ deleteLogs+ list+"_s);
    QCOMPARE(progress()->maximum(), 5);
    QCOMPARE(progress()->value(), 5);
    QVERIFY(QRegularExpression(u"^Elapsed:  00:00:0\\d$"_s).match(control<QLabel>("lblTime")->text()).hasMatch());
    QVERIFY(m_form->Timer1->isActive());
    QCOMPARE(m_form->Timer1->interval(), 750);
    QVERIFY(!m_form->PrintRunning());
    QVERIFY(m_dialogs->informations.isEmpty() && m_dialogs->errorReports.isEmpty());
}

// Counts the paints a widget receives.
class TPaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void TestPrintRun::eachPackage_repaintsTheQueueOnce()
{
    openForm();
    QStringList queued;
    for (int i = 0; i < 6; ++i)
        queued << book(u"Book %1.opf"_s.arg(i));
    enqueue(queued);
    QTest::qWait(50);
    TPaintCounter counter;
    packages()->viewport()->installEventFilter(&counter);
    QList<int> paintsPerPackage;
    onProgress([&](int) {
        paintsPerPackage << counter.paints;
        counter.paints = 0;
    });
    publish();

    // The first package's count includes the list turning disabled at the run's start.
    QCOMPARE(paintsPerPackage.mid(1), (QList<int> { 1, 1, 1, 1, 1 }));
}

void TestPrintRun::refusal_showsItsMessageAndChangesNothing_data()
{
    QTest::addColumn<bool>("compilerThere");
    QTest::addColumn<bool>("packageQueued");
    QTest::addColumn<QString>("message"); // "%1" stands for the compiler folder

    QTest::newRow("no compiler") << false << true
                                 << u"quarVel could not be found in the folder:\r\n\r\n%1\r\n\r\n"
                                    "Please set the correct path to quarVel in the\r\n"
                                    "Application > Options menu screen."_s;
    QTest::newRow("empty queue") << true << false
                                 << u"Please add one or more package files (\".opf\") to publish as an ebook."_s;
    // The compiler is looked for first.
    QTest::newRow("neither") << false << false
                             << u"quarVel could not be found in the folder:\r\n\r\n%1\r\n\r\n"
                                "Please set the correct path to quarVel in the\r\n"
                                "Application > Options menu screen."_s;
}

void TestPrintRun::refusal_showsItsMessageAndChangesNothing()
{
    QFETCH(bool, compilerThere);
    QFETCH(bool, packageQueued);
    QFETCH(QString, message);
    if (!compilerThere)
        QVERIFY(QFile::remove(m_compiler + u"quarvel.exe"_s));
    openForm();
    if (packageQueued)
        enqueue({ book(u"Alpha.opf"_s) });
    const QString statesBefore = commandStates();
    const QString timeBefore = control<QLabel>("lblTime")->text();

    m_form->hbPublishClick();

    QCOMPARE(m_dialogs->informations, QStringList { message.contains(u"%1"_s) ? message.arg(m_compiler) : message });
    QCOMPARE(commandStates(), statesBefore);
    QCOMPARE(packages()->Count(), packageQueued ? 1 : 0);
    QCOMPARE(control<QLabel>("lblTime")->text(), timeBefore);
    QVERIFY(!m_form->Timer1->isActive());
    QCOMPARE(progress()->value(), 0);
    QVERIFY(!QFileInfo::exists(m_compiler + u"quarVel.log"_s));
}

void TestPrintRun::cancelDuringTheThirdOfFive_finishesItAndStops_data()
{
    QTest::addColumn<bool>("fromWindowSystem");
    // Either way the request is taken at once, while the compiler works, and the window shows it.
    QTest::newRow("click on Cancel print run") << true;
    QTest::newRow("menu item") << false;
}

void TestPrintRun::cancelDuringTheThirdOfFive_finishesItAndStops()
{
    QFETCH(bool, fromWindowSystem);
#ifndef ZEMBRIX_HAVE_QPA
    if (fromWindowSystem)
        QSKIP("Queuing input like the window system needs Qt's platform headers (qt6-base-private-dev).");
#endif
    openForm();
    QStringList queued;
    for (const QString &name : { u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s })
        queued << book(name + u"/"_s + name + u".opf"_s);
    enqueue(queued);
    const TScopedEnv slow("QUARVEL_SLEEP_MS", "400"_ba);

    std::optional<bool> requestedWhileCompiling;
    QString captionWhileCompiling;
    onProgress([&](int value) {
        if (value != 2)
            return;
        // The third package starts right after this step; Cancel arrives while the compiler works on it.
        QTimer::singleShot(100, m_form.get(), [&] {
            if (fromWindowSystem)
                clickFromWindowSystem(control<THotLabel>("hbCancelPrintRun"));
            else
                QMetaObject::invokeMethod(control<QAction>("CancelPrintRun1"), &QAction::trigger, Qt::QueuedConnection);
        });
        QTimer::singleShot(250, m_form.get(), [&] {
            requestedWhileCompiling = m_form->CancelRequested && packages()->Count() == 3;
            captionWhileCompiling = control<THotLabel>("hbCancelPrintRun")->text();
        });
    });
    publish();

    QCOMPARE(requestedWhileCompiling, std::optional(true));
    QCOMPARE(captionWhileCompiling, u"Cancelling..."_s);
    QCOMPARE(control<THotLabel>("hbCancelPrintRun")->text(), u"Cancel print run"_s);
    // The one package in hand was finished, not stopped: no question was asked.
    QVERIFY(m_dialogs->questionsAsked.isEmpty());
    QCOMPARE(packages()->Items()->Items(), queued.mid(3));
    QCOMPARE(progress()->value(), 3);
    QCOMPARE(commandStates(), u"publish+ delete+ cancel- view- deleteLogs- list+"_s);
    QVERIFY(!m_form->CancelRequested);
    QVERIFY(!m_form->PrintRunning());
    QCOMPARE(m_form->Timer1->interval(), 750);
    QTRY_COMPARE(progress()->value(), 0);

    // A later Publish runs over what is left.
    publish();
    QCOMPARE(packages()->Count(), 0);
    QCOMPARE(progress()->maximum(), 2);
}

void TestPrintRun::elapsedTime_advancesWhileTheCompilerWorks()
{
    openForm();
    enqueue({ book(u"Slow.opf"_s) });
    const TScopedEnv slow("QUARVEL_SLEEP_MS", "2600"_ba);
    auto *lblTime = control<QLabel>("lblTime");
    QStringList shownWhileCompiling;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (packages()->Count() == 1 && !shownWhileCompiling.contains(lblTime->text()))
            shownWhileCompiling << lblTime->text();
    });
    poll.start();
    publish();
    poll.stop();

    QCOMPARE(shownWhileCompiling.value(0), u"Elapsed:  00:00:00"_s);
    QVERIFY2(shownWhileCompiling.contains(u"Elapsed:  00:00:01"_s), qPrintable(shownWhileCompiling.join(u", "_s)));
    QVERIFY2(shownWhileCompiling.contains(u"Elapsed:  00:00:02"_s), qPrintable(shownWhileCompiling.join(u", "_s)));
}

void TestPrintRun::packagesWithoutNewLog_failWithAnErrorLogOfTheirOwn_data()
{
    QTest::addColumn<QByteArray>("switchName");
    QTest::addColumn<QByteArray>("staleLog"); // "quarVel.log" there before the run, or empty for none
    QTest::addColumn<QByteArray>("brokenError"); // the error line written for the broken package
    QTest::addColumn<QByteArray>("validError"); // and for the valid one

    QTest::newRow("no log") << "QUARVEL_NO_LOG"_ba << QByteArray()
                            << "ERROR: quarVEL ended with exit code 1 and left no log."_ba
                            << "ERROR: quarVEL ended with exit code 0 and left no log."_ba;
#ifdef Q_OS_WIN
    // A crash on Windows is an unhandled exception (the stand-in's "fault").
    QTest::newRow("compiler crashes") << "QUARVEL_CRASH"_ba << QByteArray()
                                      << "ERROR: quarVEL crashed with exception code 0xC0000005 and left no log."_ba
                                      << "ERROR: quarVEL crashed with exception code 0xC0000005 and left no log."_ba;
#else
    QTest::newRow("compiler crashes") << "QUARVEL_CRASH"_ba << QByteArray()
                                      << "ERROR: quarVEL was ended by signal 6 and left no log."_ba
                                      << "ERROR: quarVEL was ended by signal 6 and left no log."_ba;
#endif
    // A log an earlier package left says nothing about these: it is neither judged nor deleted.
    QTest::newRow("stale failure") << "QUARVEL_NO_LOG"_ba
                                   << "[ERROR_FOUND]\r\n\r\nERROR: earlier\r\n"_ba
                                   << "ERROR: quarVEL ended with exit code 1 and left no log."_ba
                                   << "ERROR: quarVEL ended with exit code 0 and left no log."_ba;
    QTest::newRow("stale success") << "QUARVEL_NO_LOG"_ba
                                   << "[ERROR_NONE]\r\n"_ba
                                   << "ERROR: quarVEL ended with exit code 1 and left no log."_ba
                                   << "ERROR: quarVEL ended with exit code 0 and left no log."_ba;
}

void TestPrintRun::packagesWithoutNewLog_failWithAnErrorLogOfTheirOwn()
{
    QFETCH(QByteArray, switchName);
    QFETCH(QByteArray, staleLog);
    QFETCH(QByteArray, brokenError);
    QFETCH(QByteArray, validError);
    if (!staleLog.isEmpty())
        QVERIFY(WriteBytes(m_compiler + u"quarVel.log"_s, staleLog));
    openForm();
    enqueue({ book(u"Broken.opf"_s, TPackageFault::MalformedXml), book(u"Valid.opf"_s) });
#ifdef Q_OS_WIN
    // abort() is an exit with code 3 on Windows: the stand-in crashes there by an access violation.
    const TScopedEnv fault(switchName.constData(), switchName == "QUARVEL_CRASH" ? "fault"_ba : "1"_ba);
#else
    const TScopedEnv fault(switchName.constData(), "1"_ba);
#endif

    publish();

    QCOMPARE(packages()->Count(), 0);
    QCOMPARE(progress()->value(), 2);
    QCOMPARE(logs()->Items()->Items(), (QStringList { u"Broken"_s, u"Valid"_s }));
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files), (QStringList { u"Broken.err"_s, u"Valid.err"_s }));
    QVERIFY(read(m_program + u"Broken.err"_s).contains("\r\n\r\n" + brokenError + "\r\n"));
    QVERIFY(read(m_program + u"Valid.err"_s).contains("\r\n\r\n" + validError + "\r\n"));
    QCOMPARE(read(m_compiler + u"quarVel.log"_s), staleLog);
    QCOMPARE(commandStates(), u"publish- delete- cancel- view+ deleteLogs+ list+"_s);
    QVERIFY(m_dialogs->errorReports.isEmpty());
}

void TestPrintRun::sameNameInTwoFolders_twoEntriesEachWithItsLog()
{
    openForm();
    enqueue({ book(u"one/Book.opf"_s, TPackageFault::NoSpine), book(u"two/Book.opf"_s, TPackageFault::WrongRoot) });

    publish();

    QCOMPARE(packages()->Count(), 0);
    QCOMPARE(logs()->Items()->Items(), (QStringList { u"Book"_s, u"Book (two)"_s }));
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files, QDir::Name),
        (QStringList { u"Book (two).err"_s, u"Book.err"_s }));
    QVERIFY(read(m_program + u"Book.err"_s).contains("<spine>"));
    QVERIFY(read(m_program + u"Book (two).err"_s).contains("The root element is <book>"));
}

void TestPrintRun::nameDifferingOnlyInCase_replacesTheListedEntrysLog()
{
    QVERIFY(WriteBytes(m_program + u"My Book.err"_s, "earlier failure\r\n"));
    openForm();
    QCOMPARE(logs()->Items()->Items(), QStringList { u"My Book"_s });
    enqueue({ book(u"MY BOOK.opf"_s, TPackageFault::NoMetadata) });

    publish();

    QCOMPARE(logs()->Items()->Items(), QStringList { u"My Book"_s });
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files), QStringList { u"My Book.err"_s });
    QVERIFY(read(m_program + u"My Book.err"_s).contains("has no <metadata>"));
}

void TestPrintRun::errorLogThatCannotBeWritten_reportsPathKeepsPackageAndEndsIdle()
{
    openForm();
    const QStringList queued { book(u"Apple.opf"_s, TPackageFault::NoSpine),
        book(u"Book.opf"_s, TPackageFault::NoSpine), book(u"Cherry.opf"_s) };
    enqueue(queued);
    // A folder where Book's error log would go. (A new compiler log that cannot be read is the other such fault;
    // it cannot be made to appear from here while the compiler runs, so the print step's test covers it.)
    QVERIFY(QDir().mkpath(m_program + u"Book.err"_s));
    const QString expected = u"Cannot create file "_s + m_program + u"Book.err"_s;
    QString statesDuringReport;
    m_dialogs->onNotice = [&](const QString &) { statesDuringReport = commandStates(); };

    publish();

    QCOMPARE(m_dialogs->errorReports, QStringList { expected });
    // The window is back to idle before the report shows, as after a cancel.
    QCOMPARE(statesDuringReport, u"publish+ delete+ cancel- view+ deleteLogs+ list+"_s);
    QVERIFY(!m_form->PrintRunning());
    QCOMPARE(m_form->Timer1->interval(), 750);
    // The package that could not be recorded stays at the top, with those after it.
    QCOMPARE(packages()->Items()->Items(), queued.mid(1));
    QCOMPARE(progress()->value(), 1);
    // Apple failed and is listed with its file; Book has no entry without a file.
    QCOMPARE(logs()->Items()->Items(), QStringList { u"Apple"_s });
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files), QStringList { u"Apple.err"_s });

    // Once the fault is gone, Publish goes on from the package that stopped the run.
    QVERIFY(QDir().rmdir(m_program + u"Book.err"_s));
    publish();
    QCOMPARE(packages()->Count(), 0);
    QCOMPARE(logs()->Items()->Items(), (QStringList { u"Apple"_s, u"Book"_s }));
    QCOMPARE(m_dialogs->errorReports.size(), 1);
}

void TestPrintRun::duringRun_addKeepsPublishAndDeleteDisabledAndNestedPublishIsRefused()
{
    openForm();
    enqueue({ book(u"B.opf"_s), book(u"D.opf"_s) });
    const QStringList added { book(u"A.opf"_s), book(u"C.opf"_s, TPackageFault::NoSpine) };
    QList<int> positions;
    QString statesAfterAdd;
    int queuedAfterNestedPublish = -1;
    int queuedAfterNestedDelete = -1;
    QStringList compiledOrder;
    connect(packages()->Items(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [&](const QModelIndex &, int first) {
        compiledOrder << QFileInfo(packages()->Items()->Item(first)).baseName();
    });
    onProgress([&](int value) {
        positions << value;
        if (value != 1)
            return;
        // What Add package(s) does between two packages: add, then apply the command-state rule.
        enqueue(added);
        statesAfterAdd = commandStates();
        // A Publish reaching the handler nested in the run starts nothing.
        m_form->hbPublishClick();
        queuedAfterNestedPublish = packages()->Count();
        // So does a Delete package(s), even with entries selected.
        packages()->SetSelected(0, true);
        m_form->hbDeletePackagesClick();
        queuedAfterNestedDelete = packages()->Count();
    });
    publish();

    QCOMPARE(statesAfterAdd, u"publish- delete- cancel+ view- deleteLogs- list-"_s);
    QCOMPARE(queuedAfterNestedPublish, 3);
    QCOMPARE(queuedAfterNestedDelete, 3);
    // New entries are compiled in the same run, in their sorted place; the bar holds at its maximum.
    QCOMPARE(compiledOrder, (QStringList { u"B"_s, u"A"_s, u"C"_s, u"D"_s }));
    QCOMPARE(positions, (QList<int> { 1, 2 }));
    QCOMPARE(progress()->value(), 2);
    QCOMPARE(logs()->Items()->Items(), QStringList { u"C"_s });
    QCOMPARE(commandStates(), u"publish- delete- cancel- view+ deleteLogs+ list+"_s);
    QVERIFY(m_dialogs->informations.isEmpty());
}

void TestPrintRun::resetTimer_returnsProgressToZeroUnlessANewRunStarts()
{
    openForm();
    enqueue({ book(u"One.opf"_s) });
    publish();
    QCOMPARE(progress()->value(), 1);
    QTest::qWait(400);
    QCOMPARE(progress()->value(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(progress()->value(), 0, 2000);
    QVERIFY(!m_form->Timer1->isActive());

    // A run started before the reset's tick takes the timer back: the bar shows the new run, not a reset.
    enqueue({ book(u"Two.opf"_s), book(u"Three.opf"_s) });
    publish();
    QCOMPARE(m_form->Timer1->interval(), 750);
    enqueue({ book(u"Four.opf"_s) });
    QList<int> positions;
    connect(progress(), &QProgressBar::valueChanged, this, [&](int value) {
        positions << value;
        // Longer than the reset's interval: a reset still pending would strike now.
        if (value == 1)
            QTest::qWait(900);
    });
    publish();
    QCOMPARE(positions, (QList<int> { 0, 1 }));
    QCOMPARE(progress()->maximum(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(progress()->value(), 0, 2000);
}

void TestPrintRun::timer_showsElapsedTimeOrResets_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<qint64>("runSeconds");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a few seconds") << 1000 << qint64(7) << u"Elapsed:  00:00:07"_s;
    QTest::newRow("hours and minutes") << 1000 << qint64(3 * 3600 + 25 * 60 + 9) << u"Elapsed:  03:25:09"_s;
    // A run that passed midnight shows its true length; whole hours count modulo 24.
    QTest::newRow("past a day") << 1000 << qint64(25 * 3600 + 2 * 60 + 3) << u"Elapsed:  01:02:03"_s;
    // Any other interval is the reset mode: the time shown stays.
    QTest::newRow("reset mode") << 750 << qint64(7) << u"Elapsed:  00:04:00"_s;
}

void TestPrintRun::timer_showsElapsedTimeOrResets()
{
    QFETCH(int, interval);
    QFETCH(qint64, runSeconds);
    QFETCH(QString, shown);
    openForm();
    auto *lblTime = control<QLabel>("lblTime");
    lblTime->setText(u"Elapsed:  00:04:00"_s);
    progress()->setMaximum(3);
    progress()->setValue(3);
    m_form->RunStartTime = QDateTime::currentDateTime().addSecs(-runSeconds);
    m_form->Timer1->setInterval(interval);
    m_form->Timer1->start();

    m_form->Timer1Timer();

    QCOMPARE(lblTime->text(), shown);
    QCOMPARE(m_form->Timer1->isActive(), interval == 1000);
    QCOMPARE(progress()->value(), interval == 1000 ? 3 : 0);
    m_form->Timer1->stop();
}

void TestPrintRun::closeDuringRun_finishesThePackageThenClosesOnce_data()
{
    QTest::addColumn<bool>("closeBox"); // else File > Exit
    QTest::newRow("File > Exit") << false;
    QTest::newRow("close box") << true;
}

void TestPrintRun::closeDuringRun_finishesThePackageThenClosesOnce()
{
    QFETCH(bool, closeBox);
#ifndef ZEMBRIX_HAVE_QPA
    if (closeBox)
        QSKIP("Queuing a close request like the window system needs Qt's platform headers (qt6-base-private-dev).");
#endif
    openForm();
    const QStringList queued { book(u"A.opf"_s), book(u"B.opf"_s, TPackageFault::NoSpine), book(u"C.opf"_s) };
    enqueue(queued);
    const QString ini = m_program + u"Zembrix.ini"_s;
    QVERIFY(QFile::remove(ini));
    const TScopedEnv slow("QUARVEL_SLEEP_MS", "400"_ba);

    std::optional<bool> visibleAfterFirst;
    onProgress([&](int value) {
        if (value == 1)
            visibleAfterFirst = m_form->isVisible() && !QFileInfo::exists(ini);
    });
    // Asked for while the compiler works on the first package.
    QTimer::singleShot(150, m_form.get(), [&] {
#ifdef ZEMBRIX_HAVE_QPA
        if (closeBox) {
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                m_form->windowHandle());
            return;
        }
#endif
        control<QAction>("Exit1")->trigger();
    });
    publish();

    // Asked whether to stop the compile; No (the default) lets the package in hand finish.
    QCOMPARE(m_dialogs->questionsAsked.size(), 1);
    QCOMPARE(m_dialogs->questionsAsked.first(),
        qMakePair(u"quarVEL is still compiling A. Stop it now? What is left in the queue is offered again when "
                  "Zembrix next starts."_s,
            false));
    // The package in hand was finished; the run stopped before the next one, and the window then closed.
    QCOMPARE(visibleAfterFirst, std::optional(true));
    QCOMPARE(packages()->Items()->Items(), queued.mid(1));
    QVERIFY(!m_form->PrintRunning());
    QTRY_VERIFY(!m_form->isVisible());
    QVERIFY(QFileInfo::exists(ini));
    // The settings were written once: a further close writes nothing.
    QVERIFY(QFile::remove(ini));
    m_form->close();
    QTest::qWait(50);
    QVERIFY(!QFileInfo::exists(ini));
}

void TestPrintRun::secondCancel_onAHungCompiler_asksThenStopsItAndEverythingItStarted_data()
{
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("Yes stops it") << true;
    QTest::newRow("No lets it run on") << false;
}

void TestPrintRun::secondCancel_onAHungCompiler_asksThenStopsItAndEverythingItStarted()
{
    QFETCH(bool, answerYes);
    openForm();
    const QStringList queued { book(u"Hung.opf"_s), book(u"Later.opf"_s) };
    enqueue(queued);
    const TScopedEnv hang("QUARVEL_HANG", "child"_ba);
    const QString pidFile = m_compiler + u"hang-child.pid"_s;

    QTest::mouseClick(control<THotLabel>("hbPublish"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(readPid(pidFile) > 0, 5000);
    const qint64 child = readPid(pidFile);
    QVERIFY(!ProcessGone(child));
    auto *cancel = control<THotLabel>("hbCancelPrintRun");
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancel->text(), u"Cancelling..."_s);
    QVERIFY(m_dialogs->questionsAsked.isEmpty());

    m_dialogs->questionReplies << answerYes;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(m_dialogs->questionsAsked.size(), 1);
    QCOMPARE(m_dialogs->questionsAsked.first(),
        qMakePair(u"quarVEL is still compiling Hung. Stop it now? The package stays in the queue."_s, false));
    if (!answerYes) {
        QTest::qWait(300);
        QVERIFY(m_form->PrintRunning());
        QVERIFY(!ProcessGone(child));
        // Stopped after all, so the test can end.
        m_dialogs->questionReplies << true;
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->PrintRunning(), 5000);
    QVERIFY2(clock.elapsed() < 4000 || !answerYes, "the stop took too long");

    // Not judged: still first in the queue, no error log; the run ended as cancelled.
    QCOMPARE(packages()->Items()->Items(), queued);
    QCOMPARE(logs()->Count(), 0);
    QVERIFY(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files).isEmpty());
    QCOMPARE(commandStates(), u"publish+ delete+ cancel- view- deleteLogs- list+"_s);
    QCOMPARE(progress()->value(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(child), 3000);
}

void TestPrintRun::timeLimit_stopsTheCompileAndListsItsFailure()
{
    CompilerTimeLimit = 1;
    openForm();
    enqueue({ book(u"Hung.opf"_s) });
    const TScopedEnv hang("QUARVEL_HANG", "1"_ba);

    publish();
    CompilerTimeLimit = 0;

    QCOMPARE(packages()->Count(), 0);
    QCOMPARE(logs()->Items()->Items(), QStringList { u"Hung"_s });
    const QByteArray log = read(m_program + u"Hung.err"_s);
    QVERIFY2(
        log.contains("\r\n\r\nERROR: quarVEL was stopped after 1 s (the time limit per package)\r\n"), log.constData());
    QVERIFY(m_dialogs->questionsAsked.isEmpty());
}

void TestPrintRun::input_isHandledWhileTheCompilerWorks()
{
#ifndef ZEMBRIX_HAVE_QPA
    QSKIP("Queuing input like the window system needs Qt's platform headers (qt6-base-private-dev).");
#else
    QVERIFY(WriteBytes(m_program + u"Earlier.err"_s, "ERROR: earlier\r\n"));
    openForm();
    QCOMPARE(logs()->Count(), 1);
    enqueue({ book(u"Slow.opf"_s) });
    const TScopedEnv slow("QUARVEL_SLEEP_MS", "2000"_ba);
    std::optional<bool> logSelectedWhileCompiling;
    std::optional<bool> folderAskedWhileCompiling;
    QTimer::singleShot(300, m_form.get(), [&] {
        // A click on the failed printings and one on Add folder, as the user makes them.
        QWindow *window = m_form->windowHandle();
        const auto click = [&](QWidget *target, QPoint at) {
            const QPointF local = target->mapTo(m_form.get(), QPointF(at));
            using Delivery = QWindowSystemInterface::AsynchronousDelivery;
            QWindowSystemInterface::handleMouseEvent<Delivery>(
                window, local, m_form->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent<Delivery>(
                window, local, m_form->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
        };
        click(logs()->viewport(), QPoint(10, 5));
        click(control<THotLabel>("hbAddFolder"), control<THotLabel>("hbAddFolder")->rect().center());
        QTimer::singleShot(400, m_form.get(), [&] {
            const bool compiling = packages()->Count() == 1 && m_form->PrintRunning();
            logSelectedWhileCompiling = compiling && logs()->Selected(0);
            folderAskedWhileCompiling = compiling && m_dialogs->browseAsked.size() == 1;
        });
    });
    publish();

    QCOMPARE(logSelectedWhileCompiling, std::optional(true));
    QCOMPARE(folderAskedWhileCompiling, std::optional(true));
#endif
}

void TestPrintRun::aModalDialog_doesNotHoldTheRunUp()
{
    openForm();
    enqueue({ book(u"One.opf"_s), book(u"Two.opf"_s), book(u"Three.opf"_s) });
    const TScopedEnv slow("QUARVEL_SLEEP_MS", "150"_ba);
    std::optional<int> queuedWhenClosed;
    QTimer::singleShot(50, m_form.get(), [&] {
        // The About box, modal, left open until the run has done all three packages.
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer open;
        open.start();
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && (packages()->Count() == 0 || open.elapsed() > 10000)) {
                queuedWhenClosed = packages()->Count();
                modal->close();
            }
        });
        poll.start();
        control<QAction>("About1")->trigger();
    });
    publish();

    QTRY_VERIFY(queuedWhenClosed.has_value());
    QCOMPARE(*queuedWhenClosed, 0);
    QCOMPARE(progress()->value(), 3);
}

void TestPrintRun::exitDuringAHungCompile_answeredYes_closesAtOnceAndWritesSettings()
{
    openForm();
    const QStringList queued { book(u"Hung.opf"_s), book(u"Next.opf"_s) };
    enqueue(queued);
    const QString ini = m_program + u"Zembrix.ini"_s;
    QVERIFY(QFile::remove(ini));
    const TScopedEnv hang("QUARVEL_HANG", "1"_ba);
    QTest::mouseClick(control<THotLabel>("hbPublish"), Qt::LeftButton);
    QTRY_VERIFY(!m_form->PrintRun()->PackagesInHand().isEmpty());

    m_dialogs->questionReplies << true;
    QElapsedTimer clock;
    clock.start();
    control<QAction>("Exit1")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->isVisible(), 5000);

    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_dialogs->questionsAsked.size(), 1);
    QVERIFY(QFileInfo::exists(ini));
    QVERIFY(!m_form->PrintRunning());
    QCOMPARE(packages()->Items()->Items(), queued);
    QVERIFY(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files).isEmpty());
}

QTEST_MAIN(TestPrintRun)
#include "tst_printrun.moc"
