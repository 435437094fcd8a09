#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "logs/ErrorLogIndex.h"
#include "logs/ViewLog01.h"
#include "platform/ListBox.h"
#include "support/Controls.h"
#include "support/Packages.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// Failed packages of one name in different folders, each with an error log of its own, through the main window
// with the stand-in compiler as a real process: the run, a book fixed since, Delete, View, Queue again and the
// list's context menu.
class TestFailedPackages : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        PackageFolder.clear();
        CompilerFolder.clear();
        IncludeSubfolders = true;
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_program = m_dir->filePath(u"program"_s) + u"/"_s;
        m_compiler = m_dir->filePath(u"compiler"_s) + u"/"_s;
        m_library = m_dir->filePath(u"Library"_s) + u"/"_s;
        QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_compiler) && QDir().mkpath(m_library));
        QVERIFY2(!InstallStandin(m_compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        m_dialogs = std::make_unique<TTestDialogs>();
    }

    void cleanup()
    {
        m_form.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    void fourBooksOneName_eachFailureKeepsItsLog_andAFixedBookLosesIt()
    {
        openForm();
        const QString one = book(u"Book One"_s, TPackageFault::NoSpine);
        const QString two = book(u"Book Two"_s, TPackageFault::WrongRoot);
        const QString three = book(u"Book Three"_s, TPackageFault::MissingManifestItem);
        const QString four = book(u"Book Four"_s);
        enqueue({ one, two, three, four });

        publish();

        // In queue order: Book Four compiles, Book One fails first and keeps the plain name.
        QCOMPARE(logs()->Items()->Items(),
            (QStringList { u"content"_s, u"content (Book Three)"_s, u"content (Book Two)"_s }));
        QCOMPARE(errorLogFiles(),
            (QStringList { u"content (Book Three).err"_s, u"content (Book Two).err"_s, u"content.err"_s }));
        QVERIFY(logOf(u"content"_s).contains(one.toUtf8()));
        QVERIFY(logOf(u"content (Book Two)"_s).contains(two.toUtf8()));
        QVERIFY(logOf(u"content (Book Three)"_s).contains(three.toUtf8()));
        QVERIFY(logOf(u"content (Book Two)"_s).contains("The root element is <book>"));

        // Book Two fixed; all four published again: its entry and log go, the other two keep theirs.
        QVERIFY(WriteValidPackage(two));
        enqueue({ one, two, three, four });
        publish();
        QCOMPARE(logs()->Items()->Items(), (QStringList { u"content"_s, u"content (Book Three)"_s }));
        QCOMPARE(errorLogFiles(), (QStringList { u"content (Book Three).err"_s, u"content.err"_s }));
        QCOMPARE(ErrorLogPackage(m_program, u"content (Book Two)"_s), QString());
        QCOMPARE(ErrorLogPackage(m_program, u"content (Book Three)"_s), three);
        QVERIFY(logOf(u"content"_s).contains(one.toUtf8()));
        QVERIFY(logCommandsEnabled());

        // Every book fixed: the list empties and the log commands go off.
        QVERIFY(WriteValidPackage(one) && WriteValidPackage(three));
        enqueue({ one, three });
        publish();
        QCOMPARE(logs()->Count(), 0);
        QCOMPARE(errorLogFiles(), QStringList());
        QVERIFY(!logCommandsEnabled());
    }

    void oldLogWithoutLine_isKeptByASuccessAndTakenOverByTheFirstFailure()
    {
        QVERIFY(WriteBytes(m_program + u"content.err"_s, "an old failure\r\n"));
        openForm();
        QCOMPARE(logs()->Items()->Items(), QStringList { u"content"_s });
        const QString one = book(u"Book One"_s, TPackageFault::NoMetadata);
        const QString two = book(u"Book Two"_s, TPackageFault::NoSpine);
        const QString four = book(u"Book Four"_s);
        enqueue({ one, two, four });

        publish();

        // Book Four, compiled first, cannot tell the old log is its own, so it stays; Book One takes it over.
        QCOMPARE(logs()->Items()->Items(), (QStringList { u"content"_s, u"content (Book Two)"_s }));
        QVERIFY(logOf(u"content"_s).contains(one.toUtf8()));
        QCOMPARE(ErrorLogPackage(m_program, u"content"_s), one);
    }

    void queueAgain_queuesKnownPackagesAndCountsTheRestInOneMessage()
    {
        QVERIFY(WriteBytes(m_program + u"stray.err"_s, "written by hand\r\n"));
        openForm();
        const QString one = book(u"Book One"_s, TPackageFault::NoSpine);
        const QString two = book(u"Book Two"_s, TPackageFault::NoSpine);
        const QString three = book(u"Book Three"_s, TPackageFault::NoSpine);
        enqueue({ one, two, three });
        publish();
        QVERIFY(QFile::remove(three));

        // Nothing selected: nothing happens.
        FindControl<QAction>(*m_form, "QueueAgain1")->trigger();
        QCOMPARE(packages()->Count(), 0);
        QVERIFY(m_dialogs->informations.isEmpty());

        for (int row = 0; row < logs()->Count(); ++row)
            logs()->SetSelected(row, true);
        FindControl<QAction>(*m_form, "QueueAgain1")->trigger();
        QCOMPARE(packages()->Items()->Items(), (QStringList { one, two }));
        QCOMPARE(m_dialogs->informations,
            QStringList { u"2 selected packages could not be queued again: their package files are unknown or no "
                          "longer exist."_s });
        QVERIFY(FindControl<THotLabel>(*m_form, "hbPublish")->isEnabled());
        // The entries stay until their packages compile.
        QCOMPARE(logs()->Count(), 4);

        // Again, from the context menu, with only the stray log selected: one message, nothing queued twice.
        m_dialogs->informations.clear();
        logs()->clearSelection();
        logs()->SetSelected(logs()->Items()->Find(u"stray"_s), true);
        logs()->SetSelected(logs()->Items()->Find(u"content"_s), true);
        popupAction("QueueAgain2")->trigger();
        QCOMPARE(packages()->Items()->Items(), (QStringList { one, two }));
        QCOMPARE(m_dialogs->informations,
            QStringList { u"1 selected package could not be queued again: its package file is unknown or no longer "
                          "exists."_s });
    }

    void queueAgainDuringARun_isCompiledInTheSameRun()
    {
        openForm();
        const QString one = book(u"Book One"_s, TPackageFault::NoSpine);
        enqueue({ one });
        publish();
        QVERIFY(WriteValidPackage(one));

        enqueue({ book(u"A"_s), book(u"B"_s) });
        bool queuedDuringRun = false;
        connect(control<QProgressBar>("ProgressBar1"), &QProgressBar::valueChanged, m_form.get(), [&](int value) {
            if (value != 1)
                return;
            QVERIFY(m_form->PrintRunning());
            logs()->SetSelected(0, true);
            FindControl<QAction>(*m_form, "QueueAgain1")->trigger();
            queuedDuringRun = packages()->Items()->Find(one) >= 0;
        });
        publish();

        QVERIFY(queuedDuringRun);
        QCOMPARE(packages()->Count(), 0);
        // It compiled in that run, and took its log with it.
        QCOMPARE(logs()->Count(), 0);
        QCOMPARE(errorLogFiles(), QStringList());
    }

    void delete_removesTheLogAndItsLine()
    {
        openForm();
        const QString one = book(u"Book One"_s, TPackageFault::NoSpine);
        const QString two = book(u"Book Two"_s, TPackageFault::NoSpine);
        enqueue({ one, two });
        publish();

        logs()->SetSelected(logs()->Items()->Find(u"content (Book Two)"_s), true);
        popupAction("DeleteErrorLogs1")->trigger();

        QCOMPARE(logs()->Items()->Items(), QStringList { u"content"_s });
        QCOMPARE(errorLogFiles(), QStringList { u"content.err"_s });
        TErrorLogIndex index(m_program);
        index.Refresh();
        QCOMPARE(index.Count(), 1);
        QCOMPARE(index.PackageOf(u"content"_s), one);
        // The name is free again for Book Two, which gets it back the next time it fails.
        enqueue({ two });
        publish();
        QCOMPARE(logs()->Items()->Items(), (QStringList { u"content"_s, u"content (Book Two)"_s }));
    }

    void view_showsThePackagesPathUnderTheTitle()
    {
        QVERIFY(WriteBytes(m_program + u"stray.err"_s, "written by hand\r\n"));
        openForm();
        const QString two = book(u"Book Two"_s, TPackageFault::NoSpine);
        enqueue({ book(u"Book One"_s, TPackageFault::NoSpine), two });
        publish();

        logs()->SetItemIndex(logs()->Items()->Find(u"content (Book Two)"_s));
        QString title;
        QString path;
        QRect box;
        viewWith([&] { popupAction("ViewErrorLog1")->trigger(); },
            [&](TViewLog &viewer) {
                title = FindControl<QLabel>(viewer, "lblLogName")->text();
                const auto *label = FindControl<QLabel>(viewer, "lblPackagePath");
                path = label->isVisible() ? label->toolTip() : QString();
                QVERIFY(label->text() == path || label->text().contains(u'…'));
                box = FindControl<QPlainTextEdit>(viewer, "Log")->geometry();
            });
        QCOMPARE(title, u"content (Book Two)"_s);
        QCOMPARE(path, two);
        // The box starts below the path and ends where it always does.
        QCOMPARE(box.bottom(), QRect(8, 36, 521, 277).bottom());
        QVERIFY(box.top() > 36);

        // A log the index does not know: the viewer as it always was.
        logs()->SetItemIndex(logs()->Items()->Find(u"stray"_s));
        bool pathShown = true;
        viewWith([&] { FindControl<QAction>(*m_form, "View1")->trigger(); },
            [&](TViewLog &viewer) {
                pathShown = FindControl<QLabel>(viewer, "lblPackagePath")->isVisible();
                box = FindControl<QPlainTextEdit>(viewer, "Log")->geometry();
            });
        QVERIFY(!pathShown);
        QCOMPARE(box, QRect(8, 36, 521, 277));
    }

    void contextMenu_opensOnTheListWithItsCommandsEnabledAsTheMenus()
    {
        openForm();
        QMenu *popup = FindControl<QMenu>(*m_form, "LogsPopup1");
        QStringList captions;
        for (const QAction *action : popup->actions())
            captions << action->text();
        QCOMPARE(captions, (QStringList { u"&View error log"_s, u"&Queue again"_s, u"&Delete error log(s)"_s }));

        // An empty list: everything off, the menu item too.
        openPopup();
        QTRY_COMPARE(QApplication::activePopupWidget(), popup);
        for (const QAction *action : popup->actions())
            QVERIFY(!action->isEnabled());
        QVERIFY(!FindControl<QAction>(*m_form, "QueueAgain1")->isEnabled());
        popup->close();

        // A failure listed during the run turns them on.
        enqueue({ book(u"Book One"_s, TPackageFault::NoSpine) });
        publish();
        QVERIFY(FindControl<QAction>(*m_form, "QueueAgain1")->isEnabled());
        openPopup();
        QTRY_COMPARE(QApplication::activePopupWidget(), popup);
        for (const QAction *action : popup->actions())
            QVERIFY(action->isEnabled());
        popup->close();
    }

private:
    template <typename T> T *control(const char *name) { return FindControl<T>(*m_form, name); }
    TListBox *packages() { return control<TListBox>("lbPackages"); }
    TListBox *logs() { return control<TListBox>("lbLogs"); }

    void openForm()
    {
        m_form = std::make_unique<TForm1>(nullptr, m_program);
        CompilerFolder = m_compiler;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    /// A book of the library with its package under OEBPS/content.opf: valid, or with `fault`.
    QString book(const QString &folder, std::optional<TPackageFault> fault = std::nullopt)
    {
        const QString path = m_library + folder + u"/OEBPS/content.opf"_s;
        if (!(fault ? WriteBrokenPackage(path, *fault) : WriteValidPackage(path)))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    void enqueue(const QStringList &paths)
    {
        packages()->Items()->AddBatch(paths, true);
        m_form->UpdatePackageCommands();
    }

    /// Clicks "Publish ebooks" and waits for the run's end (the run goes on in the event loop).
    void publish()
    {
        QTest::mouseClick(control<THotLabel>("hbPublish"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->PrintRunning(), 60000);
    }

    QStringList errorLogFiles() const { return QDir(m_program).entryList({ u"*.err"_s }, QDir::Files, QDir::Name); }

    QByteArray logOf(const QString &entry) const { return ReadBytes(m_program + entry + u".err"_s); }

    bool logCommandsEnabled()
    {
        const bool enabled = control<QAction>("Delete1")->isEnabled();
        if (control<QAction>("QueueAgain1")->isEnabled() != enabled
            || control<QAction>("View1")->isEnabled() != enabled)
            qFatal("the log commands disagree");
        return enabled;
    }

    /// Asks for the list's context menu as a right click does.
    void openPopup()
    {
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, QPoint(10, 10), logs()->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(logs()->viewport(), &event);
    }

    /// The context menu's item `name`, enabled or not as the menu was when it last opened.
    QAction *popupAction(const char *name)
    {
        QMenu *popup = FindControl<QMenu>(*m_form, "LogsPopup1");
        openPopup();
        QAction *action = FindControl<QAction>(*popup, name);
        popup->close();
        return action;
    }

    /// Runs `command`, runs `whileOpen` on the viewer it opens, then closes the viewer with its Close link.
    void viewWith(const std::function<void()> &command, const std::function<void(TViewLog &)> &whileOpen)
    {
        bool opened = false;
        QTimer watcher;
        watcher.setInterval(0);
        connect(&watcher, &QTimer::timeout, [&] {
            auto *viewer = qobject_cast<TViewLog *>(QApplication::activeModalWidget());
            if (!viewer)
                return;
            watcher.stop();
            opened = true;
            whileOpen(*viewer);
            QTest::mouseClick(FindControl<THotLabel>(*viewer, "hbClose"), Qt::LeftButton);
        });
        watcher.start();
        command();
        QVERIFY(opened);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTestDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;
    QString m_program;
    QString m_compiler;
    QString m_library;
};

QTEST_MAIN(TestFailedPackages)
#include "tst_failedpackages.moc"
