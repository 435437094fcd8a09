#include "logs/ErrorLogIndex.h"
#include "printrun/PrintStep.h"
#include "support/Packages.h"
#include "support/Standin.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

/// The index's file as lines, each ending in CR LF; a last line without its line break is returned as it is.
QList<QByteArray> fileLines(const QString &folder)
{
    QList<QByteArray> lines = ReadBytes(ErrorLogIndexPath(folder)).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeLog(const QString &folder, const QString &entry)
{
    QVERIFY(WriteBytes(folder + entry + u".err"_s, "log\r\n"));
}

#ifdef Q_OS_WIN
/// The files of `folder` that the file system itself gives for the mask "*.err" (long names).
QStringList errorLogMaskMatches(const QString &folder)
{
    QStringList names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(qUtf16Printable(QDir::toNativeSeparators(folder + u"*.err"_s)), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.append(QString::fromWCharArray(found.cFileName));
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}
#endif

// Runs the print step for ever on packages of one name in new folders, each failing; the test kills it.
int keepFailing(const QString &compiler, const QString &program, const QString &books)
{
    for (int i = 0;; ++i)
        PrintPackage(compiler, books + u"Book %1/OEBPS/content.opf"_s.arg(i), program);
}

} // namespace

// The index that ties each error log to its package: the entry a failure gets, the file as records are added and
// forgotten, a line cut short by a crash, and the print step killed in the middle of a run.
class TestErrorLogIndex : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->path() + u"/"_s;
    }

    void entryFor_data()
    {
        QTest::addColumn<QStringList>("records"); // "entry|package"; the entry's error log exists unless marked "!"
        QTest::addColumn<QStringList>("logsWithoutLine");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("entry");

        const QString one = u"/L/Book One/OEBPS/content.opf"_s;
        const QString two = u"/L/Book Two/OEBPS/content.opf"_s;
        QTest::newRow("free: the package's name") << QStringList() << QStringList() << two << u"content"_s;
        QTest::newRow("its own") << QStringList { u"content|"_s + two } << QStringList() << two << u"content"_s;
        QTest::newRow("held: the nearest folder that differs")
            << QStringList { u"content|"_s + one } << QStringList() << two << u"content (Book Two)"_s;
        QTest::newRow("held in other letter case")
            << QStringList { u"CONTENT|"_s + one } << QStringList() << two << u"content (Book Two)"_s;
        QTest::newRow("its own distinguished entry, the name held") << QStringList { u"content|"_s + one,
            u"content (Book Two)|"_s + two } << QStringList() << two << u"content (Book Two)"_s;
        QTest::newRow("its own distinguished entry, the name free since")
            << QStringList { u"content (Book Two)|"_s + two } << QStringList() << two << u"content (Book Two)"_s;
        QTest::newRow("distinguished entry held too: the next folder that differs")
            << QStringList { u"content|/A/X/OEBPS/content.opf"_s, u"content (Y)|/B/Y/OEBPS/content.opf"_s }
            << QStringList() << u"/C/Y/OEBPS/content.opf"_s << u"content (C)"_s;
#ifdef Q_OS_WIN
        // Windows names one folder in any letter case: the same package keeps its entry.
        QTest::newRow("folders differ only in letter case: the same folder")
            << QStringList { u"content|/L/book/content.opf"_s } << QStringList() << u"/L/Book/content.opf"_s
            << u"content"_s;
#else
        QTest::newRow("folders differ only in letter case: a number")
            << QStringList { u"content|/L/book/content.opf"_s } << QStringList() << u"/L/Book/content.opf"_s
            << u"content (2)"_s;
#endif
        QTest::newRow("same folder, same name: a number, the next one free")
            << QStringList { u"content|/L/content.OPF"_s, u"content (2)|/L/Content.opf"_s } << QStringList()
            << u"/L/content"_s << u"content (3)"_s;
        QTest::newRow("a folder name no file name can hold is passed over")
            << QStringList { u"content|/L/a/OEBPS/content.opf"_s } << QStringList() << u"/L/x:y/OEBPS/content.opf"_s
            << u"content (2)"_s;
        QTest::newRow("the holder's log is gone: taken over")
            << QStringList { u"!content|"_s + one } << QStringList() << two << u"content"_s;
        QTest::newRow("a log without a line: taken over")
            << QStringList() << QStringList { u"content"_s } << two << u"content"_s;
        QTest::newRow("dots inside the name") << QStringList { u"Das.Opfer|/A/Das.Opfer.opf"_s } << QStringList()
                                              << u"/B/Das.Opfer.opf"_s << u"Das.Opfer (B)"_s;
    }

    void entryFor()
    {
        QFETCH(QStringList, records);
        QFETCH(QStringList, logsWithoutLine);
        QFETCH(QString, package);
        QFETCH(QString, entry);
        TErrorLogIndex index(m_folder);
        for (QString record : records) {
            const bool gone = record.startsWith(u'!');
            if (gone)
                record.remove(0, 1);
            const QStringList parts = record.split(u'|');
            if (!gone)
                writeLog(m_folder, parts[0]);
            index.Record(parts[0], parts[1]);
        }
        for (const QString &log : logsWithoutLine)
            writeLog(m_folder, log);

        QCOMPARE(index.EntryFor(package), entry);
        // The same every time, and the same for another instance that reads the file.
        QCOMPARE(index.EntryFor(package), entry);
        TErrorLogIndex reread(m_folder);
        reread.Refresh();
        QCOMPARE(reread.EntryFor(package), entry);
    }

    // A name near the longest a file system takes, held by a package of another folder: the entry that tells them
    // apart still fits a file name, differs from the holder's, and is the same at the next failure.
    void entryFor_longNames_fitAFileNameAndStayApart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder"); // the second package's folder
        QTest::addColumn<bool>("free"); // the first package's error log gone: the name is free again
        QTest::newRow("250 ASCII characters") << QString(250, u'x') << u"Two"_s << false;
        QTest::newRow("251 ASCII characters, the longest name") << QString(251, u'y') << u"Two"_s << false;
        QTest::newRow("two-byte letters") << QString(200, QChar(0xe9)) << u"Zwei"_s << false;
        QTest::newRow("three-byte letters") << QString(100, QChar(0x7d05)) << u"\u4e8c"_s << false;
        QTest::newRow("surrogate pairs") << u"\U0001F4DA"_s.repeated(70) << u"Two"_s << false;
        QTest::newRow("a long folder name") << u"content"_s << QString(250, u'f') << false;
        QTest::newRow("the shortened entry kept once the name is free") << QString(250, u'x') << u"Two"_s << true;
    }

    void entryFor_longNames_fitAFileNameAndStayApart()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(bool, free);
        const QString one = u"/L/One/"_s + name + u".opf"_s;
        const QString two = u"/L/"_s + folder + u"/"_s + name + u".opf"_s;
        TErrorLogIndex index(m_folder);
        const QString first = index.EntryFor(one);
        QVERIFY(first.toUtf8().size() + 4 <= 255);
        writeLog(m_folder, first);
        index.Record(first, one);

        const QString second = index.EntryFor(two);
        QVERIFY2(second.toUtf8().size() + 4 <= 255, qPrintable(second));
        QVERIFY(second.compare(first, Qt::CaseInsensitive) != 0);
        // The file can be made, and the entry is the package's own from then on.
        writeLog(m_folder, second);
        index.Record(second, two);
        if (free)
            QVERIFY(QFile::remove(m_folder + first + u".err"_s));
        QCOMPARE(index.EntryFor(two), second);
        TErrorLogIndex reread(m_folder);
        reread.Refresh();
        QCOMPARE(reread.EntryFor(two), second);
    }

    // Packages in hand named together: those of one name are told apart as their error logs would be, each keeping
    // an entry it already has.
    void entriesFor_tellApartPackagesOfOneName()
    {
        const QString one = u"/L/Book One/OEBPS/content.opf"_s;
        const QString two = u"/L/Book Two/OEBPS/content.opf"_s;
        const QString three = u"/L/Book Three/OEBPS/content.opf"_s;
        TErrorLogIndex index(m_folder);
        QCOMPARE(index.EntriesFor({ one, two, u"/L/other.opf"_s }),
            (QStringList { u"content"_s, u"content (Book Two)"_s, u"other"_s }));
        // Book Three failed before and holds "content": the others are named around it.
        writeLog(m_folder, u"content"_s);
        index.Record(u"content"_s, three);
        QCOMPARE(index.EntriesFor({ one, two, three }),
            (QStringList { u"content (Book One)"_s, u"content (Book Two)"_s, u"content"_s }));
        QCOMPARE(ErrorLogEntriesFor(m_folder, { two, three }), (QStringList { u"content (Book Two)"_s, u"content"_s }));
    }

    // A caller that must not take logs without a line over (a merge of several folders) has them hold their
    // entries; the rules that follow are the same.
    void entryFor_logsWithoutLineHoldWhenTheCallerSaysSo()
    {
        const QString two = u"/L/Book Two/OEBPS/content.opf"_s;
        writeLog(m_folder, u"content"_s);
        writeLog(m_folder, u"content (OEBPS)"_s);
        TErrorLogIndex index(m_folder);
        index.Refresh();
        QStringList asked;
        const auto unindexed = [&asked](const QString &entry) {
            asked << entry;
            return entry.compare(u"content"_s, Qt::CaseInsensitive) == 0
                || entry.compare(u"content (OEBPS)"_s, Qt::CaseInsensitive) == 0;
        };
        // The holder's path is unknown, so the nearest folder is tried first.
        QCOMPARE(index.EntryFor(two, unindexed), u"content (Book Two)"_s);
        QCOMPARE(asked, (QStringList { u"content"_s, u"content (OEBPS)"_s, u"content (Book Two)"_s }));
        QCOMPARE(index.EntryFor(two), u"content"_s);
        // An entry with a line is judged by its line, not asked about.
        index.Record(u"content"_s, two);
        asked.clear();
        QCOMPARE(index.EntryFor(two, unindexed), u"content"_s);
        QVERIFY(asked.isEmpty());
    }

    void records_surviveInTheFileAndReadBackExactly()
    {
        // Characters that would break a line or a field, and a folder named like an escape.
        const QString odd = u"/L/50%25 off\tnew\r\nline/content.opf"_s;
        {
            TErrorLogIndex index(m_folder);
            index.Record(u"content"_s, u"/L/Book One/OEBPS/content.opf"_s);
            index.Record(u"content (Book Two)"_s, u"/L/Book Two/OEBPS/content.opf"_s);
            index.Record(u"odd%"_s, odd);
            index.Record(u"gone"_s, u"/L/gone.opf"_s);
            index.Forget(u"GONE"_s);
            // Recording what the index says already writes nothing.
            index.Record(u"content"_s, u"/L/Book One/OEBPS/content.opf"_s);
            index.Forget(u"never recorded"_s);
        }
        const QList<QByteArray> lines = fileLines(m_folder);
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], "content\t/L/Book One/OEBPS/content.opf\r"_ba);
        QCOMPARE(lines[2], "odd%25\t/L/50%2525 off%09new%0D%0Aline/content.opf\r"_ba);
        QCOMPARE(lines[4], "gone\t\r"_ba);

        TErrorLogIndex index(m_folder);
        index.Refresh();
        QCOMPARE(index.Count(), 3);
        QCOMPARE(index.PackageOf(u"Content (book two)"_s), u"/L/Book Two/OEBPS/content.opf"_s);
        QCOMPARE(index.PackageOf(u"odd%"_s), odd);
        QCOMPARE(index.EntriesOf(odd), QStringList { u"odd%"_s });
        QCOMPARE(index.PackageOf(u"gone"_s), QString());
    }

    void lineCutShort_isIgnoredAndCutOffBeforeTheNextRecord_data()
    {
        QTest::addColumn<int>("kept"); // bytes of the last record that reached the file
        const int size = int(QByteArray("content (Book Two)\t/L/Book Two/OEBPS/content.opf\r\n").size());
        for (int kept = 1; kept < size; ++kept)
            QTest::addRow("%d of %d bytes", kept, size) << kept;
    }

    void lineCutShort_isIgnoredAndCutOffBeforeTheNextRecord()
    {
        QFETCH(int, kept);
        const QByteArray whole = "content\t/L/Book One/OEBPS/content.opf\r\n";
        const QByteArray cut = "content (Book Two)\t/L/Book Two/OEBPS/content.opf\r\n";
        QVERIFY(WriteBytes(ErrorLogIndexPath(m_folder), whole + cut.first(kept)));

        TErrorLogIndex index(m_folder);
        index.Refresh();
        // Only a line that reached its line break counts: a cut after the CR still lacks the LF.
        QCOMPARE(index.Count(), 1);
        QCOMPARE(index.PackageOf(u"content (Book Two)"_s), QString());
        index.Record(u"other"_s, u"/L/other.opf"_s);
        QCOMPARE(ReadBytes(ErrorLogIndexPath(m_folder)), whole + "other\t/L/other.opf\r\n"_ba);
    }

    void anotherInstancesRecords_areSeenAndManyDeadLinesAreCompacted()
    {
        TErrorLogIndex index(m_folder);
        index.Refresh();
        {
            TErrorLogIndex other(m_folder);
            other.Refresh();
            for (int i = 0; i < 1200; ++i) {
                other.Record(u"book"_s, u"/L/%1/book.opf"_s.arg(i));
                other.Forget(u"book"_s);
            }
            other.Record(u"kept"_s, u"/L/kept.opf"_s);
        }
        QCOMPARE(fileLines(m_folder).size(), 2401);
        index.Refresh();
        QCOMPARE(index.PackageOf(u"kept"_s), u"/L/kept.opf"_s);
        QCOMPARE(index.Count(), 1);
        QCOMPARE(fileLines(m_folder), QList<QByteArray> { "kept\t/L/kept.opf\r"_ba });
    }

    void indexUnderTheOldName_isTakenOverOnce()
    {
        const QString old = m_folder + u"Zembrix.errors"_s;
        writeLog(m_folder, u"content"_s);
        QVERIFY(WriteBytes(old, "content\t/L/Book/content.opf\r\n"));
        QCOMPARE(ErrorLogPackage(m_folder, u"content"_s), u"/L/Book/content.opf"_s);
        QVERIFY(!QFileInfo::exists(old));
        QCOMPARE(ReadBytes(ErrorLogIndexPath(m_folder)), "content\t/L/Book/content.opf\r\n"_ba);

        // An index under the new name is the index: a file under the old name (an older copy of the program at
        // work in the same folder) is neither read nor touched.
        QVERIFY(WriteBytes(old, "other\t/L/other.opf\r\n"));
        TErrorLogIndex index(m_folder);
        index.Refresh();
        QCOMPARE(index.PackageOf(u"content"_s), u"/L/Book/content.opf"_s);
        QCOMPARE(index.PackageOf(u"other"_s), QString());
        QCOMPARE(ReadBytes(old), "other\t/L/other.opf\r\n"_ba);
    }

#ifdef Q_OS_WIN
    // "del *.err" in the program folder: the file system matches a mask against the short (8.3) name of each file
    // too, and the short name of "Zembrix.errors" ends in .ERR.
    void indexFile_isNotMatchedByTheErrorLogsMask()
    {
        writeLog(m_folder, u"content"_s);
        ErrorLogIndex(m_folder).Record(u"content"_s, u"/L/content.opf"_s);
        QVERIFY(WriteBytes(m_folder + u"Zembrix.errors"_s, ""));
        const QStringList matched = errorLogMaskMatches(m_folder);
        if (!matched.contains(u"Zembrix.errors"_s, Qt::CaseInsensitive))
            QSKIP("this file system keeps no short names");
        QCOMPARE(matched.filter(u"Zembrix."_s), QStringList { u"Zembrix.errors"_s });
        QVERIFY(matched.contains(u"content.err"_s));
    }
#endif

    void clearErrorLogsOf_takesOnlyThePackagesOwnLogs()
    {
        const QString one = u"/L/Book One/OEBPS/content.opf"_s;
        const QString two = u"/L/Book Two/OEBPS/content.opf"_s;
        writeLog(m_folder, u"content"_s);
        writeLog(m_folder, u"content (Book Two)"_s);
        writeLog(m_folder, u"stray"_s);
        ErrorLogIndex(m_folder).Record(u"content"_s, one);
        ErrorLogIndex(m_folder).Record(u"content (Book Two)"_s, two);

        QCOMPARE(ClearErrorLogsOf(m_folder, two), QStringList { u"content (Book Two)"_s });
        QCOMPARE(ClearErrorLogsOf(m_folder, u"/L/stray.opf"_s), QStringList());
        QCOMPARE(QDir(m_folder).entryList({ u"*.err"_s }, QDir::Files, QDir::Name),
            (QStringList { u"content.err"_s, u"stray.err"_s }));
        QCOMPARE(ErrorLogPackage(m_folder, u"content (Book Two)"_s), QString());
        QCOMPARE(ErrorLogPackage(m_folder, u"content"_s), one);

        // Delete error log(s): the line goes with its file, and stays while the file does.
        ForgetDeletedErrorLog(m_folder, u"content"_s);
        QCOMPARE(ErrorLogPackage(m_folder, u"content"_s), one);
        QVERIFY(QFile::remove(m_folder + u"content.err"_s));
        ForgetDeletedErrorLog(m_folder, u"content"_s);
        QCOMPARE(ErrorLogPackage(m_folder, u"content"_s), QString());
    }

    void printStepKilledMidRun_leavesNoCutLineAndNoLineWithoutItsLog()
    {
        const QString compiler = m_folder + u"compiler/"_s;
        const QString program = m_folder + u"program/"_s;
        const QString books = m_folder + u"books/"_s;
        QVERIFY(QDir().mkpath(compiler) && QDir().mkpath(program) && QDir().mkpath(books));
        QVERIFY2(!InstallStandin(compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");

        // A real process running the print step, killed without warning once it has kept some failures.
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { u"--keep-failing"_s, compiler, program, books });
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(program).size() >= 25, 60000);
        child.kill();
        QVERIFY(child.waitForFinished());

        TErrorLogIndex index(program);
        index.Refresh();
        QVERIFY(index.Count() >= 25);
        const QList<QByteArray> lines = fileLines(program);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Only the very last line may have been cut short, and the reader ignores it.
            if (i == lines.size() - 1 && !lines[i].endsWith('\r'))
                break;
            const QList<QByteArray> fields = lines[i].chopped(1).split('\t');
            QCOMPARE(fields.size(), 2);
            const QString entry = QString::fromUtf8(fields[0]);
            QVERIFY2(QFileInfo::exists(program + entry + u".err"_s), qPrintable(entry));
            QCOMPARE(index.PackageOf(entry), QString::fromUtf8(fields[1]));
        }
        // Every package had its own entry: one name, many folders.
        QCOMPARE(index.PackageOf(u"content (Book 7)"_s), books + u"Book 7/OEBPS/content.opf"_s);

        // A run after the crash goes on where it stopped, on a file whose lines are all whole.
        const QString next = books + u"Book next/OEBPS/content.opf"_s;
        QCOMPARE(PrintPackage(compiler, next, program).PackageName, u"content (Book next)"_s);
        QVERIFY(ReadBytes(ErrorLogIndexPath(program)).endsWith("content (Book next)\t"_ba + next.toUtf8() + "\r\n"));
        for (const QByteArray &line : fileLines(program))
            QVERIFY(line.endsWith('\r') && line.count('\t') == 1);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], "--keep-failing") == 0)
        return keepFailing(
            QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    TestErrorLogIndex test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorlogindex.moc"
