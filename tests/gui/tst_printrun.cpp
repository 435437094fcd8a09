#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/ListBox.h"
#include "support/Packages.h"
#include "support/ScopedEnv.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"

#include <QAction>
#include <QDir>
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
    void packagesWithoutNewLog_areJudgedByWhatIsThere_data();
    void packagesWithoutNewLog_areJudgedByWhatIsThere();
    void sameNameInTwoFolders_twoEntriesEachWithItsLog();
    void nameDifferingOnlyInCase_replacesTheListedEntrysLog();
    void fileFault_reportsPathKeepsPackageAndEndsIdle_data();
    void fileFault_reportsPathKeepsPackageAndEndsIdle();
    void duringRun_addKeepsPublishAndDeleteDisabledAndNestedPublishIsRefused();
    void resetTimer_returnsProgressToZeroUnlessANewRunStarts();
    void timer_showsElapsedTimeOrResets_data();
    void timer_showsElapsedTimeOrResets();
    void closeDuringRun_finishesThePackageThenClosesOnce_data();
    void closeDuringRun_finishesThePackageThenClosesOnce();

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
    // The user's click is held while the compiler works and taken at the step after the package.
    QTest::newRow("click on Cancel print run") << true;
    // A call the program posts itself runs while the compiler works: the request waits for the loop all the same.
    QTest::newRow("posted Cancel") << false;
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
        QTimer::singleShot(250, m_form.get(), [&] { requestedWhileCompiling = m_form->CancelRequested; });
    });
    publish();

    QVERIFY(requestedWhileCompiling.has_value());
    // The window's click waits for the step between packages; the posted call sets the request at once.
    QCOMPARE(*requestedWhileCompiling, !fromWindowSystem);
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

void TestPrintRun::packagesWithoutNewLog_areJudgedByWhatIsThere_data()
{
    QTest::addColumn<QByteArray>("switchName");
    QTest::addColumn<QByteArray>("staleLog"); // "quarVel.log" there before the run, or empty for none
    QTest::addColumn<QStringList>("entries");

    // No log at all: every package leaves the queue without a judgement.
    QTest::newRow("no log") << "QUARVEL_NO_LOG"_ba << QByteArray() << QStringList();
    QTest::newRow("compiler crashes") << "QUARVEL_CRASH"_ba << QByteArray() << QStringList();
    // The log an earlier package left is judged again for each.
    QTest::newRow("stale failure") << "QUARVEL_NO_LOG"_ba
                                   << "[ERROR_FOUND]\r\n\r\nERROR: earlier\r\n"_ba
                                   << QStringList { u"Broken"_s, u"Valid"_s };
    QTest::newRow("stale success") << "QUARVEL_NO_LOG"_ba
                                   << "[ERROR_NONE]\r\n"_ba << QStringList();
}

void TestPrintRun::packagesWithoutNewLog_areJudgedByWhatIsThere()
{
    QFETCH(QByteArray, switchName);
    QFETCH(QByteArray, staleLog);
    QFETCH(QStringList, entries);
    if (!staleLog.isEmpty())
        QVERIFY(WriteBytes(m_compiler + u"quarVel.log"_s, staleLog));
    openForm();
    enqueue({ book(u"Broken.opf"_s, TPackageFault::MalformedXml), book(u"Valid.opf"_s) });
    const TScopedEnv fault(switchName.constData(), "1"_ba);

    publish();

    QCOMPARE(packages()->Count(), 0);
    QCOMPARE(progress()->value(), 2);
    QCOMPARE(logs()->Items()->Items(), entries);
    QStringList files;
    for (const QString &entry : entries) {
        files << entry + u".err"_s;
        QCOMPARE(read(m_program + entry + u".err"_s), staleLog);
    }
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files), files);
    QCOMPARE(commandStates(),
        entries.isEmpty() ? u"publish- delete- cancel- view- deleteLogs- list+"_s
                          : u"publish- delete- cancel- view+ deleteLogs+ list+"_s);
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

void TestPrintRun::fileFault_reportsPathKeepsPackageAndEndsIdle_data()
{
    QTest::addColumn<bool>("unwritableErrorLog"); // else the compiler's log cannot be read
    QTest::newRow("error log cannot be written") << true;
    QTest::newRow("compiler's log cannot be read") << false;
}

void TestPrintRun::fileFault_reportsPathKeepsPackageAndEndsIdle()
{
    QFETCH(bool, unwritableErrorLog);
    openForm();
    const QStringList queued { book(u"Apple.opf"_s, TPackageFault::NoSpine),
        book(u"Book.opf"_s, TPackageFault::NoSpine), book(u"Cherry.opf"_s) };
    enqueue(queued);
    QString expected;
    if (unwritableErrorLog) {
        // A folder where Book's error log would go.
        QVERIFY(QDir().mkpath(m_program + u"Book.err"_s));
        expected = u"Cannot create file "_s + m_program + u"Book.err"_s;
    } else {
        // After the first package, the compiler's log turns into a folder that cannot be read as a file.
        onProgress([&](int) {
            QFile::remove(m_compiler + u"quarVel.log"_s);
            QDir().mkpath(m_compiler + u"quarVel.log"_s);
        });
        expected = u"Cannot open file "_s + m_compiler + u"quarVel.log"_s;
    }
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
    QVERIFY(QDir().rmdir(unwritableErrorLog ? m_program + u"Book.err"_s : m_compiler + u"quarVel.log"_s));
    disconnect(progress(), &QProgressBar::valueChanged, m_form.get(), nullptr);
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

QTEST_MAIN(TestPrintRun)
#include "tst_printrun.moc"
