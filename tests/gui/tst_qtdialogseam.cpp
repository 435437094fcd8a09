/*
 * Drives the real modal dialogs behind TQtDialogSeam and checks what comes back. A seam call
 * blocks while its dialog is open, so each test first queues a zero-delay timer and only then
 * makes the call. The timer's lambda runs inside the dialog's event loop, finds the dialog as the
 * active modal widget and closes it. Findings travel back through captured locals, which the test
 * body reads after the call has returned.
 */
#include "platform/QtDialogSeam.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace Qt::StringLiterals;

// The real open-file dialog behind the seam, driven while it is open.
class TestQtDialogSeam : public QObject
{
    Q_OBJECT

private slots:
    void openFiles_showsPackagesInAnyLetterCase_returnsSeveralNativePaths()
    {
        QTemporaryDir dir;
        // The filter used below is lower case, so Book.OPF and c.Opf show that letter case is
        // ignored, and notes.txt shows that the filter still excludes something.
        for (const QString &name : { u"a.opf"_s, u"Book.OPF"_s, u"c.Opf"_s, u"notes.txt"_s }) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A failed check inside the lambda leaves only the lambda. This flag is set as its last
        // step, so the body can tell whether every check was reached.
        bool inspected = false;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // The checks below return early on failure. Without this guard the dialog would then
            // stay open and OpenFiles would never return. After a successful accept the dialog is
            // hidden and the guard does nothing.
            const auto finish = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->reject();
            });
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
            QCOMPARE(dialog->selectedNameFilter(), u"Package Files (*.opf)"_s);
            // Canonical paths are compared because the temporary folder may be reached through a
            // symbolic link.
            QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
            auto *model = dialog->findChild<QFileSystemModel *>();
            QVERIFY(model);
            // The entries the dialog lists: what the filter lets through.
            const QModelIndex folder = model->index(dir.path());
            const auto shown = [&] {
                QStringList names;
                for (int row = 0; row < model->rowCount(folder); ++row)
                    names << model->index(row, 0, folder).data().toString();
                // Plain sorting would put Book.OPF before a.opf, as capitals come first.
                names.sort(Qt::CaseInsensitive);
                return names;
            };
            // QFileSystemModel fills a folder in the background, so the rows may arrive only after
            // several passes of the event loop.
            QTRY_COMPARE(shown(), (QStringList { u"a.opf"_s, u"Book.OPF"_s, u"c.Opf"_s }));

            auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
            QVERIFY(name);
            // Several files are typed as quoted names with a space between them.
            name->setText(u"\"Book.OPF\" \"a.opf\""_s);
            static_cast<QDialog *>(dialog)->accept(); // public there, and the dialog's own check runs
            inspected = true;
        });

        TQtDialogSeam seam;
        const QStringList files = seam.OpenFiles(dir.path(), u"Package Files (*.opf)"_s);
        QVERIFY(inspected);
        QCOMPARE(files.size(), 2);
        // Membership is checked, not position, so the order of the returned paths is left open.
        QVERIFY(files.contains(QDir::toNativeSeparators(dir.filePath(u"Book.OPF"_s))));
        QVERIFY(files.contains(QDir::toNativeSeparators(dir.filePath(u"a.opf"_s))));
    }

    void openFiles_cancelled_returnsNothing()
    {
        QTemporaryDir dir;
        QTimer::singleShot(0, this, [] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        TQtDialogSeam seam;
        QCOMPARE(seam.OpenFiles(dir.path(), u"Package Files (*.opf)"_s), QStringList());
    }

    // The message boxes stand at the centre of the screen by the size they have when shown (a box sizes itself to
    // its text only then), whichever window is active.
    void messageBoxes_areCentredOnTheScreen_data()
    {
        QTest::addColumn<int>("kind"); // 0 information, 1 error report, 2 question
        QTest::newRow("information") << 0;
        QTest::newRow("error report") << 1;
        QTest::newRow("question") << 2;
    }
    void messageBoxes_areCentredOnTheScreen()
    {
        QFETCH(int, kind);
        QWidget active;
        // A small window near the corner: a box centred on it would land far from the middle of
        // the screen.
        active.setGeometry(10, 10, 200, 100);
        active.show();
        QVERIFY(QTest::qWaitForWindowActive(&active));
        // Stays empty if no modal box was found, which the check after the call reports.
        std::optional<QRect> shown;
        QTimer::singleShot(0, this, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box)
                return;
            shown = box->frameGeometry();
            box->close();
        });
        const QString text = u"A long line of text that makes the box grow well beyond its first size: "_s.repeated(3)
            + u"\r\n\r\nand a second paragraph."_s;
        TQtDialogSeam seam;
        if (kind == 0)
            seam.Information(text);
        else if (kind == 1)
            seam.ErrorReport(text);
        else
            seam.Question(text, true);
        QVERIFY(shown);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // On an 800 by 600 screen at the origin, a 300 by 100 box belongs at (250, 250). The
        // screen's own corner is added because a primary screen need not start at (0, 0).
        QCOMPARE(shown->topLeft(),
            screen.topLeft() + QPoint((screen.width() - shown->width()) / 2, (screen.height() - shown->height()) / 2));
    }
};

QTEST_MAIN(TestQtDialogSeam)
#include "tst_qtdialogseam.moc"
