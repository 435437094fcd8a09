#include "platform/SortedListModel.h"
#include "queue/QueueJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList paths(const QString &prefix, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << u"%1/book %2.opf"_s.arg(prefix).arg(i, 5, 10, QLatin1Char('0'));
    return list;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The queue journal: what it records as the list changes, what a reader makes of a file that was cut short or
// damaged, when it is rewritten, and who may hold it.
class TestQueueJournal : public QObject
{
    Q_OBJECT

    struct TFixture
    {
        QTemporaryDir folder;
        QString path = folder.filePath(TQueueJournal::FileName());
        TSortedListModel model;
        TQueueJournal journal;

        TFixture()
        {
            if (!journal.Claim(path))
                qFatal("cannot claim the journal");
            journal.Attach(&model);
        }
        QStringList waiting()
        {
            journal.Flush();
            return sorted(TQueueJournal::Read(path).packages);
        }
        bool exists()
        {
            journal.Flush();
            return QFile::exists(path);
        }
        QStringList listed() const { return sorted(model.Items()); }
    };

private slots:
    // Every way the list changes: single adds, batches at a few places and at many (announced as a reset),
    // single and scattered deletes, top removals as the print run makes them, and clearing.
    void journal_followsEveryChangeOfTheList()
    {
        TFixture f;
        QVERIFY(!f.exists()); // nothing queued, no journal

        f.model.Add(u"/books/b.opf"_s);
        f.model.Add(u"/books/a.opf"_s);
        QCOMPARE(f.waiting(), f.listed());

        f.model.AddBatch(QStringList { u"/books/c.opf"_s, u"/books/A.OPF"_s }, true);
        QCOMPARE(f.waiting(), f.listed());

        f.model.AddBatch(paths(u"/many"_s, 300) + paths(u"/"_s, 40), true); // scattered: a reset
        QCOMPARE(f.model.Count(), 343);
        QCOMPARE(f.waiting(), f.listed());

        f.model.Delete(5);
        f.model.DeleteRows({ 1, 3, 7, 8, 9 });
        QList<int> many;
        for (int row = 0; row < 100; row += 3)
            many << row;
        f.model.DeleteRows(many); // scattered: a reset
        for (int i = 0; i < 50; ++i)
            f.model.Delete(0);
        QCOMPARE(f.waiting(), f.listed());

        f.model.Clear();
        QVERIFY(!f.exists());
        f.model.Add(u"/again.opf"_s);
        QCOMPARE(f.waiting(), QStringList { u"/again.opf"_s });
    }

    void paths_comeBackExactly()
    {
        TFixture f;
        const QStringList odd = { u"/a b/100% done.opf"_s, u"/line\nbreak/x.opf"_s, u"/cr\r/y.opf"_s,
            u"/%0A literal.opf"_s, u"/Ümlaut/日本.opf"_s, u"C:\\Books\\win.opf"_s, u"/tab\there.opf"_s };
        f.model.AddBatch(odd, true);
        QCOMPARE(f.waiting(), sorted(odd));
        const QByteArray bytes = readAll(f.path); // (waiting() has flushed)
        QCOMPARE(bytes.count('\n'), odd.size() + 1); // one line each, after the header
    }

    // Journals left by an earlier version and by this one must read each other: each record is spelled exactly
    // as the format says, whichever way the list's texts are stored (one byte per character or UTF-16).
    void records_areSpelledAsTheFormatSays_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("ascii") << u"/books/a.opf"_s << false << QByteArray("ae94bed2 + /books/a.opf\n");
        QTest::newRow("latin-1, percent") << u"/Bücher/Café 100%.opf"_s << false
                                          << QByteArray("02d2be91 + /B\xc3\xbc"
                                                        "cher/Caf\xc3\xa9 100%25.opf\n");
        QTest::newRow("removed, CR LF") << u"/x\r\ny.opf"_s << true << QByteArray("307a47b4 - /x%0D%0Ay.opf\n");
        QTest::newRow("wide, surrogate pair") << u"/日本/😀.opf"_s << false
                                              << QByteArray("ef6255e4 + /\xe6\x97\xa5\xe6\x9c\xac/"
                                                            "\xf0\x9f\x98\x80.opf\n");
        QTest::newRow("unpaired surrogate")
            << u"/lone"_s + QChar(0xD800) + u".opf"_s << false << QByteArray("8e5f61d9 + /lone\xef\xbf\xbd.opf\n");
    }
    void records_areSpelledAsTheFormatSays()
    {
        QFETCH(QString, path);
        QFETCH(bool, removed);
        QFETCH(QByteArray, line);
        TFixture f;
        f.model.Add(u"/keep.opf"_s); // so that a removal leaves a journal behind
        f.model.Add(path);
        if (removed)
            f.model.Delete(f.model.Find(path));
        f.journal.Flush();
        QVERIFY(readAll(f.path).endsWith(line));
    }

    // A package added or taken off by the print run is in the file as soon as the list has changed, without a
    // wait for the journal's thread: a kill right after the change loses nothing.
    void smallChange_isOnDiskAtOnce()
    {
        TFixture f;
        f.model.Add(u"/a.opf"_s);
        QVERIFY(readAll(f.path).endsWith(" + /a.opf\n"));
        f.model.AddBatch(paths(u"/b"_s, 3), true);
        f.model.Delete(0);
        QCOMPARE(sorted(TQueueJournal::Read(f.path).packages), f.listed()); // no Flush
    }

    // A large change is written by the journal's thread from the list's texts as they stood: the list may be
    // cleared, refilled and compacted meanwhile without the texts changing or vanishing under the writer.
    void largeChange_isWrittenAsItStood_whileTheListMovesOn()
    {
        TFixture f;
        f.model.AddBatch(paths(u"/library/"_s + QString(200, u'x'), 20000), true);
        f.model.Clear();
        f.model.AddBatch(paths(u"/wide/日本/"_s + QString(40, u'y'), 5000), true);
        for (int i = 0; i < 4000; ++i)
            f.model.Delete(0); // the list's store is compacted on the way
        QCOMPARE(f.waiting(), f.listed());
        QCOMPARE(f.model.Count(), 1000);
    }

    // A kill or power cut leaves the last line unfinished, or lines of zeros or garbage where the system had not
    // written yet: those lines are passed over and every complete record still counts.
    void damagedLines_areSkipped_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("skipped");
        QTest::newRow("torn add") << QByteArray("0123abcd + /books/half") << 1;
        QTest::newRow("torn after the checksum") << QByteArray("01234567") << 1;
        QTest::newRow("zeros") << QByteArray(64, '\0') << 1;
        QTest::newRow("zeros, then a line break") << QByteArray(64, '\0') + '\n' << 1;
        QTest::newRow("wrong checksum") << QByteArray("00000000 - /books/b.opf\n") << 1;
        QTest::newRow("unknown operation") << QByteArray("00000000 * /books/b.opf\n") << 1;
        QTest::newRow("clean end") << QByteArray() << 0;
    }
    void damagedLines_areSkipped()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, skipped);
        QTemporaryDir folder;
        const QString path = folder.filePath(TQueueJournal::FileName());
        {
            TSortedListModel model;
            TQueueJournal journal;
            QVERIFY(journal.Claim(path));
            journal.Attach(&model);
            model.AddBatch(QStringList { u"/books/a.opf"_s, u"/books/b.opf"_s, u"/books/c.opf"_s }, true);
            model.Delete(0);
        } // destroyed without a clean exit: the journal stays
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(tail);
        file.close();

        const TQueueJournal::TContents contents = TQueueJournal::Read(path);
        QVERIFY(contents.exists);
        QCOMPARE(sorted(contents.packages), (QStringList { u"/books/b.opf"_s, u"/books/c.opf"_s }));
        QCOMPARE(contents.skipped, skipped);
    }

    void damagedMiddleLine_costsOnlyItsOwnRecord()
    {
        TFixture f;
        f.model.Add(u"/a.opf"_s);
        f.model.Add(u"/b.opf"_s);
        f.model.Add(u"/c.opf"_s);
        f.journal.Flush();
        QByteArray bytes = readAll(f.path);
        const qsizetype b = bytes.indexOf("/b.opf");
        bytes[b + 1] = 'x';
        writeAll(f.path, bytes);
        const TQueueJournal::TContents contents = TQueueJournal::Read(f.path);
        QCOMPARE(sorted(contents.packages), (QStringList { u"/a.opf"_s, u"/c.opf"_s }));
        QCOMPARE(contents.skipped, 1);
    }

    void foreignFile_holdsNoPackages()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(TQueueJournal::FileName());
        writeAll(path, "/books/a.opf\n/books/b.opf\n");
        const TQueueJournal::TContents contents = TQueueJournal::Read(path);
        QVERIFY(contents.exists);
        QVERIFY(contents.packages.isEmpty());
        QVERIFY(!TQueueJournal::Read(folder.filePath(u"none"_s)).exists);
    }

    // What a reader makes of a file that is no journal: lost contents are told apart from a journal that held
    // nothing yet (an empty file, or one cut short in its header).
    void unreadableFile_isToldApart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("header cut short") << QByteArray("Zembrix que") << false;
        QTest::newRow("header only") << QByteArray("Zembrix queue journal 1\n") << false;
        QTest::newRow("another file") << QByteArray("/books/a.opf\n") << true;
        QTest::newRow("random bytes") << QByteArray("\x93\x01\xfe\0\x7fZembrix") << true;
    }
    void unreadableFile_isToldApart()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, unreadable);
        QTemporaryDir folder;
        const QString path = folder.filePath(TQueueJournal::FileName());
        writeAll(path, bytes);
        const TQueueJournal::TContents contents = TQueueJournal::Read(path);
        QVERIFY(contents.exists && contents.packages.isEmpty());
        QCOMPARE(contents.unreadable, unreadable);
    }

    // An exit during a print run keeps the packages waiting, marked as kept on purpose; with nothing waiting it
    // leaves no journal. Either way the claim is given up.
    void keep_leavesTheWaitingPackagesMarked()
    {
        TFixture f;
        f.model.AddBatch(QStringList { u"/a.opf"_s, u"/b.opf"_s, u"/c.opf"_s }, true);
        f.model.Delete(0);
        QVERIFY(f.journal.Following());
        f.journal.Keep();
        QVERIFY(!f.journal.Following());
        TQueueJournal::TContents contents = TQueueJournal::Read(f.path);
        QCOMPARE(sorted(contents.packages), (QStringList { u"/b.opf"_s, u"/c.opf"_s }));
        QVERIFY(contents.keptAtExit);
        QCOMPARE(contents.skipped, 0);

        TQueueJournal next;
        QVERIFY(next.Claim(f.path));
        TSortedListModel empty;
        next.Attach(&empty); // the next start answered No: the mark goes with the packages
        next.Keep();
        QVERIFY(!QFile::exists(f.path));
        QVERIFY(!TQueueJournal::Read(f.path).keptAtExit);
    }

    // A long print run removes one package after another: the file does not grow without end, and is gone once
    // the queue is empty.
    void removals_areCompactedAway()
    {
        TFixture f;
        f.model.AddBatch(paths(u"/run"_s, 20000), true);
        qint64 largest = 0;
        while (f.model.Count() > 0) {
            f.model.Delete(0);
            QVERIFY(f.journal.Records() <= 2 * qint64(f.model.Count()) + 4096 + 1);
            if (f.model.Count() % 500 == 0 && f.exists())
                largest = std::max(largest, QFileInfo(f.path).size());
            // Before the first rewrite, and soon after it: a rewrite leaves out the package whose removal set it off.
            if (f.model.Count() == 12345 || f.model.Count() == 11900)
                QCOMPARE(f.waiting(), f.listed());
        }
        QVERIFY(largest < 20000 * 40 * 2);
        QVERIFY(!f.exists());
    }

    void attach_startsOverWithWhatIsListed()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(TQueueJournal::FileName());
        writeAll(path, "Zembrix queue journal 1\n");
        TSortedListModel model;
        model.AddBatch(QStringList { u"/x.opf"_s, u"/y.opf"_s }, true);
        TQueueJournal journal;
        QVERIFY(journal.Claim(path));
        journal.Attach(&model);
        journal.Flush();
        QCOMPARE(sorted(TQueueJournal::Read(path).packages), (QStringList { u"/x.opf"_s, u"/y.opf"_s }));
        QVERIFY(!QFile::exists(path + u".new"_s));
    }

    // One running copy holds the journal; a second copy (here a second journal object) cannot take it until the
    // first has closed, which deletes it.
    void claim_isExclusive_andCloseDeletes()
    {
        TFixture f;
        f.model.Add(u"/a.opf"_s);
        TQueueJournal other;
        QVERIFY(!other.Claim(f.path));
        QVERIFY(other.InUseElsewhere());
        f.journal.Close();
        QVERIFY(!QFile::exists(f.path));
        f.model.Add(u"/b.opf"_s); // no longer followed
        QVERIFY(!f.exists());
        QVERIFY(other.Claim(f.path));
    }

    void unwritableJournal_reportsOnce_andStops()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(TQueueJournal::FileName());
        TSortedListModel model;
        TQueueJournal journal;
        QVERIFY(journal.Claim(path));
        journal.Attach(&model);
        QVERIFY(QDir().mkdir(path)); // a folder where the file belongs
        QSignalSpy failed(&journal, &TQueueJournal::writeFailed);
        model.Add(u"/a.opf"_s);
        journal.Flush();
        QTRY_COMPARE(failed.count(), 1);
        model.Add(u"/b.opf"_s);
        journal.Flush();
        QTest::qWait(50);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), path);
        QCOMPARE(model.Count(), 2); // the list itself is not affected
    }
};

QTEST_GUILESS_MAIN(TestQueueJournal)
#include "tst_queuejournal.moc"
