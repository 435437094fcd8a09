#include "logs/ErrorLogCopy.h"
#include "logs/ErrorLogIndex.h"
#include "platform/FileError.h"
#include "platform/SortedListModel.h"
#include "platform/TextLines.h"
#include "printrun/CompilerContract.h"
#include "printrun/PrintRun.h"
#include "support/Packages.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScopedEnv.h"
#include "support/Standin.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Lets a verdict be stored as a test data column and fetched again by QFETCH.
Q_DECLARE_METATYPE(TLogVerdict)

// Judging a compiler's log by its first line and keeping it as an error log a piece at a time, also in a print run
// where a large log is copied beside the run.
class TestErrorLogCopy : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_program; // the program folder, ending in '/'

    QString path(const QString &relative) const { return m_dir->filePath(relative); }

    /// The error log the whole log gives: its lines, each followed by CR LF.
    static QByteArray asErrorLog(const QByteArray &bytes)
    {
        // The expected bytes pass through QString and back to the local encoding, so input that
        // cannot be decoded is expected in its converted form, not byte for byte.
        QByteArray out;
        for (const QString &line : SplitTextLines(bytes))
            out += line.toLocal8Bit() + "\r\n";
        return out;
    }

    /// The program folder's files other than error logs and their index: copies left behind.
    QStringList strayFiles() const
    {
        // Hidden files are listed too, so a temporary copy whose name starts with a dot is also
        // found.
        QStringList files = QDir(m_program).entryList(QDir::Files | QDir::Hidden);
        const QString index = QFileInfo(ErrorLogIndexPath(m_program)).fileName();
        files.removeIf([&index](const QString &name) { return name.endsWith(u".err"_s) || name == index; });
        return files;
    }

private slots:
    void init()
    {
        // Each test and data row gets an empty program folder, so an index or error log from an
        // earlier row cannot satisfy a later check.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_program = path(u"program/"_s);
        QVERIFY(QDir().mkpath(m_program));
    }

    void judge_readsTheFirstLineAsTheWholeLogWould_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TLogVerdict>("verdict");
        QTest::newRow("success") << QByteArray("[ERROR_NONE]\r\nmore") << TLogVerdict::Success;
        QTest::newRow("success alone") << QByteArray("[ERROR_NONE]") << TLogVerdict::Success;
        // A NUL ends the text, so the first line is the marker alone and the x after it is not
        // seen.
        QTest::newRow("success then NUL") << "[ERROR_NONE]\0x"_ba << TLogVerdict::Success;
#ifdef Q_OS_WIN // logs are in the ANSI code page, which has no byte-order mark: these are three characters
        QTest::newRow("a UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF[ERROR_NONE]\n") << TLogVerdict::Failure;
#else
        QTest::newRow("success after a byte-order mark")
            << QByteArray("\xEF\xBB\xBF[ERROR_NONE]\n") << TLogVerdict::Success;
#endif
        // The marker must match exactly: another letter case, or a blank after it as in the next
        // row, makes the log a failure.
        QTest::newRow("other case") << QByteArray("[error_none]\r\n") << TLogVerdict::Failure;
        QTest::newRow("blank after") << QByteArray("[ERROR_NONE] \r\n") << TLogVerdict::Failure;
        // An empty first line is still a line, so this is Failure; Empty is for logs that yield no
        // line at all, as in the next two rows.
        QTest::newRow("empty first line") << QByteArray("\r\n[ERROR_NONE]\r\n") << TLogVerdict::Failure;
        QTest::newRow("no bytes") << QByteArray() << TLogVerdict::Empty;
        QTest::newRow("NUL first") << "\0[ERROR_NONE]"_ba << TLogVerdict::Empty;
        QTest::newRow("a first line of 10 MB") << QByteArray(10 << 20, 'x') << TLogVerdict::Failure;
        // Starting with the marker is not enough: this first line is 12 + 5000 characters long and
        // has to be judged as a whole.
        QTest::newRow("success, then a first line's worth of text")
            << QByteArray("[ERROR_NONE]" + QByteArray(5000, 'x')) << TLogVerdict::Failure;
    }
    void judge_readsTheFirstLineAsTheWholeLogWould()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TLogVerdict, verdict);
        const QString log = path(u"quarVel.log"_s);
        QVERIFY(WriteBytes(log, bytes));
        QCOMPARE(JudgeCompilerLog(log), verdict);
        // As reading the whole log judges it.
        QStringList lines;
        // The same file is read in full and must lead to the same answer, so the quick verdict and
        // the complete reading cannot drift apart.
        QVERIFY(ReadCompilerLog(log, lines));
        QCOMPARE(LogReportsSuccess(lines), verdict == TLogVerdict::Success);
        QCOMPARE(lines.isEmpty(), verdict == TLogVerdict::Empty);
        // A missing log has a verdict of its own, apart from Empty, and does not throw.
        QCOMPARE(JudgeCompilerLog(path(u"missing.log"_s)), TLogVerdict::NoLog);
    }

    void keep_writesTheWholeLogsBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CR LF lines") << QByteArray("[ERROR_FOUND]\r\n\r\nERROR: x\r\n");
        // Each kind of break becomes CR LF and the last line gains one: the result is a, b and c,
        // each followed by CR LF.
        QTest::newRow("LF, CR, no last break") << QByteArray("a\nb\rc");
        // Only a and b are kept; the text behind the NUL must not reach the error log.
        QTest::newRow("NUL and what follows") << "a\r\nb\0ERROR: never\r\n"_ba;
        // The literal is split because a hex escape takes in as many hex digits as follow, and the
        // letter a is one.
        QTest::newRow("invalid UTF-8") << QByteArray("\xFF\xFE"
                                                     "a\xC3\r\n\xED\xA0\x80\n");
        QByteArray big;
        // Grows past 3,145,728 bytes. Every thousandth line ends in a bare LF, so the output
        // becomes longer than the input and the two cannot be matched by offset.
        for (int i = 0; big.size() < (3 << 20); ++i)
            big += "TRACE: line " + QByteArray::number(i) + (i % 1000 == 0 ? "\n" : "\r\n");
        QTest::newRow("3 MB") << big;
    }
    void keep_writesTheWholeLogsBytes()
    {
        QFETCH(QByteArray, bytes);
        const QString log = path(u"quarVel.log"_s);
        QVERIFY(WriteBytes(log, bytes));
        const TKeptErrorLog kept = KeepCompilerLog(m_program, u"/books/Book.opf"_s, log);
        // The entry is the package's file name without its extension, and the error log is that
        // entry plus .err in the program folder.
        QCOMPARE(kept.Entry, u"Book"_s);
        QCOMPARE(kept.Path, m_program + u"Book.err"_s);
        QVERIFY(ReadBytes(kept.Path) == asErrorLog(bytes));
        // Keeping a log also records its package, so the entry leads back to the full package
        // path.
        QCOMPARE(ErrorLogPackage(m_program, u"Book"_s), u"/books/Book.opf"_s);
        QCOMPARE(strayFiles(), QStringList());
    }

    void keep_thatFails_leavesTheEarlierErrorLogWhole()
    {
        const QByteArray earlier = "ERROR: the earlier failure\r\n";
        QVERIFY(WriteBytes(m_program + u"Book.err"_s, earlier));
        // A log that cannot be read.
        QVERIFY(QDir().mkpath(path(u"folder.log"_s)));
        // A folder in the log's place exists but cannot be read as a file, so the copy fails
        // before the earlier error log may be replaced.
        QVERIFY_THROWS_EXCEPTION(EFileError, KeepCompilerLog(m_program, u"/books/Book.opf"_s, path(u"folder.log"_s)));
        QVERIFY(ReadBytes(m_program + u"Book.err"_s) == earlier);
        // A program folder that cannot be written: the message names the error log.
        const QString log = path(u"quarVel.log"_s);
        QVERIFY(WriteBytes(log, "ERROR: new\r\n"));
        // The compiler's log stays readable for the user the folder holds out.
        const auto readable
            = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // Reaching a file takes search permission on its directory as well, and QTemporaryDir
        // grants access to its owner alone on Unix.
        const auto searchable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(m_dir->path(), readable | searchable));
        QVERIFY(QFile::setPermissions(log, readable));
        {
            // Lives in its own block so that the write protection ends before the folder is
            // examined below and removed with the temporary directory.
            const TReadOnlyFolder readOnly(m_program);
            VERIFY_READ_ONLY_FOLDER(readOnly);
            try {
                KeepCompilerLog(m_program, u"/books/Book.opf"_s, log);
                QFAIL("no error");
            } catch (const EFileError &error) {
                // The message carries the path of the final error log, not that of a temporary
                // file the user has never heard of.
                QCOMPARE(error.Message(), u"Cannot create file "_s + m_program + u"Book.err"_s);
            }
        }
        QVERIFY(ReadBytes(m_program + u"Book.err"_s) == earlier);
        QCOMPARE(strayFiles(), QStringList());
    }

    void copyJob_copiesOnItsThread_andRemovesACopyNotTaken()
    {
        const QString log = path(u"quarVel.log"_s);
        QVERIFY(WriteBytes(log, "one\ntwo"));
        {
            TErrorLogCopyJob job(log, m_program, m_program + u"Book.err"_s);
            job.start();
            // The thread has to finish before Error() and TakeTemporaryPath() are asked for its
            // result.
            QVERIFY(job.wait(10000));
            QCOMPARE(job.Error(), QString());
            // Taking the path passes the copy to the caller: the job no longer removes it, and
            // CommitErrorLogCopy has to put it in place.
            const QString copy = job.TakeTemporaryPath();
            QVERIFY(ReadBytes(copy) == "one\r\ntwo\r\n");
            // A temporary name ending in .err could be listed as an error log before it is
            // complete.
            QVERIFY(!copy.endsWith(u".err"_s));
            const TKeptErrorLog kept = CommitErrorLogCopy(m_program, u"/b/Book.opf"_s, copy);
            QVERIFY(ReadBytes(kept.Path) == "one\r\ntwo\r\n");
            QVERIFY(!QFile::exists(copy));
        }
        {
            // The job is destroyed right after its start and its path is never taken, so its
            // destructor has to deal with a thread that may still be copying and then delete the
            // copy.
            TErrorLogCopyJob job(log, m_program, m_program + u"Other.err"_s);
            job.start();
        }
        QCOMPARE(strayFiles(), QStringList());
        TErrorLogCopyJob failing(path(u"missing.log"_s), m_program, m_program + u"X.err"_s);
        failing.start();
        QVERIFY(failing.wait(10000));
        // A failure inside the thread is not thrown but kept as text for Error(), and there is no
        // path to take.
        QCOMPARE(failing.Error(), u"Cannot open file "_s + path(u"missing.log"_s));
        QCOMPARE(failing.TakeTemporaryPath(), QString());
    }

    // With one compiler, the next package must not start before the large log of the one before has been copied:
    // the compiler writes its log anew in the same place.
    void printRun_copiesALargeLogBeforeTheFolderServesAgain()
    {
        const QString compiler = path(u"compiler/"_s);
        QVERIFY(QDir().mkpath(compiler));
        QVERIFY2(!InstallStandin(compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        const QString a = path(u"books/A.opf"_s);
        const QString b = path(u"books/B.opf"_s);
        QVERIFY(WriteBrokenPackage(a, TPackageFault::NoSpine));
        QVERIFY(WriteBrokenPackage(b, TPackageFault::NoSpine));
        // Makes each log exceed 25,165,824 bytes, so that copying takes long enough for a second
        // compiler to get in its way if it started too soon.
        const TScopedEnv huge("QUARVEL_HUGE_LOG", QByteArray::number(24 << 20));

        TSortedListModel queue;
        TSortedListModel logs;
        queue.AddBatch({ a, b }, false);
        TPrintRun run(&queue, &logs);
        QSignalSpy ended(&run, &TPrintRun::ended);
        QSignalSpy fileError(&run, &TPrintRun::fileError);
        TPrintRunConfig config;
        // A single compiler folder forces both packages through the same place, one after the
        // other.
        config.compilerFolders = { compiler };
        config.programFolder = m_program;
        run.Start(config);
        QVERIFY(ended.wait(120000));
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(fileError.count(), 0);
        QCOMPARE(logs.Items(), (QStringList { u"A"_s, u"B"_s }));

        const QByteArray logA = ReadBytes(m_program + u"A.err"_s);
        const QByteArray logB = ReadBytes(m_program + u"B.err"_s);
        // Each is its own package's whole log: same length (the names are as long), A's header and the end.
        QVERIFY(logA.size() > (24 << 20));
        QCOMPARE(logA.size(), logB.size());
        QVERIFY(logA.left(4096).contains("A.opf"));
        // Had B's compiler rewritten the log during the copy, B's name could turn up in A's error
        // log.
        QVERIFY(!logA.contains("B.opf"));
        QCOMPARE(logA.right(64), logB.right(64));
        QCOMPARE(strayFiles(), QStringList());
    }

    void printRun_largeLogThatCannotBePutInPlace_endsTheRunAndKeepsThePackage()
    {
        const QString compiler = path(u"compiler/"_s);
        QVERIFY(QDir().mkpath(compiler));
        QVERIFY2(!InstallStandin(compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        const QString book = path(u"books/Book.opf"_s);
        QVERIFY(WriteBrokenPackage(book, TPackageFault::NoSpine));
        const TScopedEnv huge("QUARVEL_HUGE_LOG", QByteArray::number(3 << 20));
        // A folder where the error log would go.
        QVERIFY(QDir().mkpath(m_program + u"Book.err"_s));

        TSortedListModel queue;
        TSortedListModel logs;
        queue.AddBatch({ book }, false);
        TPrintRun run(&queue, &logs);
        QSignalSpy ended(&run, &TPrintRun::ended);
        QSignalSpy fileError(&run, &TPrintRun::fileError);
        TPrintRunConfig config;
        config.compilerFolders = { compiler };
        config.programFolder = m_program;
        run.Start(config);
        QTRY_COMPARE_WITH_TIMEOUT(fileError.count(), 1, 60000);
        // ended must have been emitted by the time fileError is seen, and its false tells that the
        // run did not complete.
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(fileError.first().first().toString(), u"Cannot create file "_s + m_program + u"Book.err"_s);
        // The package stays queued and no entry is added to the logs, so nothing claims that its
        // error log was kept.
        QCOMPARE(queue.Items(), QStringList { book });
        QCOMPARE(logs.Count(), 0);
        QCOMPARE(strayFiles(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestErrorLogCopy)
#include "tst_errorlogcopy.moc"
