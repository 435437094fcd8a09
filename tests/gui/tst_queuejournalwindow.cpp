#include "app/Unit1.h"
#include "controls/HotLabel.h"
#include "platform/ListBox.h"
#include "platform/SortedListModel.h"
#include "queue/QueueJournal.h"
#include "support/Controls.h"
#include "support/Packages.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The main window with its queue journal: the offer at start after a run that did not end normally, the journal
// following the queue through a print run, and a clean exit.
class TestQueueJournalWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_program;
    QString m_books;

    QString journalPath() const { return m_program + TQueueJournal::FileName(); }
    QStringList waiting() const { return sorted(TQueueJournal::Read(journalPath()).packages); }

    // The journal a program killed with these packages queued leaves behind.
    void leaveJournal(const QStringList &packages)
    {
        TSortedListModel model;
        TQueueJournal journal;
        QVERIFY(journal.Claim(journalPath()));
        journal.Attach(&model);
        model.AddBatch(packages, true);
    }

private slots:
    void init()
    {
        m_program = m_dir.filePath(u"program/"_s);
        m_books = m_dir.filePath(u"books/"_s);
        QDir(m_program).removeRecursively();
        QVERIFY(QDir().mkpath(m_program) && QDir().mkpath(m_books));
        IncludeSubfolders = true;
    }

    void leftJournal_yes_queuesThePackagesThatStillExist()
    {
        MakeTree(m_books, { u"b.opf"_s, u"a.opf"_s });
        leaveJournal({ m_books + u"b.opf"_s, m_books + u"gone.opf"_s, m_books + u"a.opf"_s });
        TTestDialogs dialogs;
        dialogs.questionReplies << true;

        TForm1 form(nullptr, m_program);

        QCOMPARE(dialogs.questionsAsked.size(), 1);
        QCOMPARE(dialogs.questionsAsked.at(0).first,
            u"Zembrix did not close normally. Queue the 3 packages that were waiting again?"_s);
        QVERIFY(dialogs.questionsAsked.at(0).second);
        auto *list = FindControl<TListBox>(form, "lbPackages");
        QCOMPARE(list->Items()->Items(), (QStringList { m_books + u"a.opf"_s, m_books + u"b.opf"_s }));
        QVERIFY(FindControl<THotLabel>(form, "hbPublish")->isEnabled());
        form.QueueJournal()->Flush();
        QCOMPARE(waiting(), list->Items()->Items()); // the journal starts over with what is queued
    }

    void leftJournal_no_deletesIt()
    {
        MakeTree(m_books, { u"a.opf"_s });
        leaveJournal({ m_books + u"a.opf"_s });
        TTestDialogs dialogs;
        dialogs.questionReplies << false;
        {
            TForm1 form(nullptr, m_program);
            QCOMPARE(dialogs.questionsAsked.size(), 1);
            QCOMPARE(FindControl<TListBox>(form, "lbPackages")->Count(), 0);
            form.QueueJournal()->Flush();
            QVERIFY(!QFile::exists(journalPath()));
        }
        TForm1 again(nullptr, m_program);
        QCOMPARE(dialogs.questionsAsked.size(), 1); // nothing to offer the next time
    }

    // The print run's removals reach the journal as they happen, without the run knowing of it; the emptied queue
    // leaves no journal, and a clean exit deletes one that is there.
    void printRun_andCleanExit()
    {
        const QString compiler = m_dir.filePath(u"compiler/"_s);
        QVERIFY(QDir().mkpath(compiler));
        QVERIFY2(!InstallStandin(compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        QStringList books;
        for (const QString &name : { u"one.opf"_s, u"two.opf"_s, u"three.opf"_s, u"four.opf"_s }) {
            QVERIFY(WriteBrokenPackage(m_books + name, TPackageFault::NoSpine));
            books << m_books + name;
        }
        TTestDialogs dialogs;
        TForm1 form(nullptr, m_program);
        CompilerFolder = compiler;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *list = FindControl<TListBox>(form, "lbPackages");
        list->Items()->AddBatch(books, true);
        form.UpdatePackageCommands();
        form.QueueJournal()->Flush();
        QCOMPARE(waiting(), sorted(books));

        QList<QStringList> seen;
        connect(FindControl<QProgressBar>(form, "ProgressBar1"), &QProgressBar::valueChanged, &form,
            [&](int value) {
                if (value > 0) {
                    form.QueueJournal()->Flush();
                    seen << waiting() << sorted(list->Items()->Items());
                }
            });
        QTest::mouseClick(FindControl<THotLabel>(form, "hbPublish"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(list->Count(), 0, 60000);
        QTRY_VERIFY(!form.PrintRunning());
        QVERIFY(!seen.isEmpty());
        for (qsizetype i = 0; i < seen.size(); i += 2)
            QCOMPARE(seen.at(i), seen.at(i + 1));
        form.QueueJournal()->Flush();
        QVERIFY(!QFile::exists(journalPath()));

        list->Items()->Add(books.first());
        form.QueueJournal()->Flush();
        QVERIFY(QFile::exists(journalPath()));
        form.close();
        QVERIFY(!QFile::exists(journalPath()));
        QVERIFY(dialogs.questionsAsked.isEmpty());
    }

    // A second copy started from the same folder while the first runs takes the first's journal for nothing left
    // behind: it asks nothing and leaves it alone.
    void secondCopy_leavesTheRunningCopysJournalAlone()
    {
        MakeTree(m_books, { u"a.opf"_s });
        TTestDialogs dialogs;
        TForm1 first(nullptr, m_program);
        FindControl<TListBox>(first, "lbPackages")->Items()->Add(m_books + u"a.opf"_s);
        {
            TForm1 second(nullptr, m_program);
            QVERIFY(dialogs.questionsAsked.isEmpty());
            FindControl<TListBox>(second, "lbPackages")->Items()->Add(m_books + u"b.opf"_s);
            second.close();
        }
        first.QueueJournal()->Flush();
        QCOMPARE(waiting(), QStringList { m_books + u"a.opf"_s });
    }
};

QTEST_MAIN(TestQueueJournalWindow)
#include "tst_queuejournalwindow.moc"
