/*
 * Runs the batch command as a child process for each shard and once more to merge them, then opens
 * the window on the merged folder and reads its two list boxes. The paths of the books written
 * broken are the expected result: their number is compared with the failure list, their names with
 * the package list. Settings are globals of the process, so they are cleared before the test, and
 * its files live in a temporary folder that goes with it.
 */
#include "app/Unit1.h"
#include "platform/ListBox.h"
#include "support/CliProcess.h"
#include "support/Controls.h"
#include "support/Packages.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

// A catalogue compiled as two shards on two machines and merged into the program folder: the window started on it
// lists every failure of both shards, each under its own entry although the packages share a file name, and queues
// them again.
class TestCliMerge : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        PackageFolder.clear();
        CompilerFolder.clear();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_program = m_dir->filePath(u"program"_s) + u"/"_s;
        m_compiler = m_dir->filePath(u"compiler"_s) + u"/"_s;
        QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_compiler));
        QVERIFY2(!InstallStandin(m_compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI is not set");
        m_dialogs = std::make_unique<TTestDialogs>();
    }

    void cleanup()
    {
        // The window goes first, while the dialogs object and the folder it was started on still
        // exist.
        m_form.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    void mergedShards_areListedAndQueuedAgainByTheWindow()
    {
        QStringList failed;
        // Books 3, 6, 9 and 12 are broken, which gives four failures among twelve packages.
        for (int i = 1; i <= 12; ++i) {
            const QString path = m_dir->filePath(u"Library/Book %1/OEBPS/content.opf"_s.arg(i));
            QVERIFY(i % 3 == 0 ? WriteBrokenPackage(path, TPackageFault::NoSpine) : WriteValidPackage(path));
            if (i % 3 == 0)
                failed << path;
        }
        QStringList sources;
        for (int k = 1; k <= 2; ++k) {
            const QString shard = m_dir->filePath(u"shard-%1"_s.arg(k));
            const TCliRun run = RunCli(CliPath(),
                { u"publish"_s, u"--quiet"_s, u"--shard"_s, u"%1/2"_s.arg(k), u"--compiler"_s, m_compiler, u"--logs"_s,
                    shard, u"--report"_s, shard + u".json"_s, m_dir->filePath(u"Library"_s) },
                m_dir->path(), CliEnvironment(m_dir->filePath(u"cache"_s)));
            // Both codes pass because the test does not fix which books a shard gets: one without
            // a broken book has no failure to report.
            QVERIFY2(run.exitCode == 0 || run.exitCode == 1, run.err.constData());
            // The order handed to merge is folder, then report, shard by shard: shard-1,
            // shard-1.json, shard-2, shard-2.json.
            sources << shard << shard + u".json"_s;
        }
        const TCliRun merge = RunCli(CliPath(), QStringList { u"merge"_s, u"--into"_s, m_program } + sources,
            m_dir->path(), CliEnvironment(m_dir->filePath(u"cache"_s)));
        QCOMPARE(merge.exitCode, 1);

        m_form = std::make_unique<TForm1>(nullptr, m_program);
        CompilerFolder = m_compiler;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        const QStringList entries = logs()->Items()->Items();
        // Two failures sharing one entry would leave fewer than four here.
        QCOMPARE(entries.size(), failed.size());
        QVERIFY(entries.contains(u"content"_s));

        for (int row = 0; row < logs()->Count(); ++row)
            logs()->SetSelected(row, true);
        FindControl<QAction>(*m_form, "QueueAgain1")->trigger();
        QStringList queued = packages()->Items()->Items();
        queued.sort();
        // As the batch command found and recorded them: in the system's own spelling.
        for (QString &path : failed)
            path = QDir::toNativeSeparators(path);
        // Both sides are sorted as plain text, so Book 12 comes before Book 3 in each and the
        // order in which the shards were merged does not matter.
        failed.sort();
        QCOMPARE(queued, failed);
        QVERIFY(m_dialogs->informations.isEmpty());
        QVERIFY(m_dialogs->questionsAsked.isEmpty());
    }

private:
    TListBox *packages() { return FindControl<TListBox>(*m_form, "lbPackages"); }
    TListBox *logs() { return FindControl<TListBox>(*m_form, "lbLogs"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTestDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_form;
    QString m_program;
    QString m_compiler;
};

QTEST_MAIN(TestCliMerge)
#include "tst_climerge.moc"
