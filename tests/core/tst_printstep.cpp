#include "platform/FileError.h"
#include "printrun/ElapsedTime.h"
#include "printrun/PrintStep.h"
#include "support/Packages.h"
#include "support/ScopedEnv.h"
#include "support/Standin.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TPackageOutcome)

// One package of a print run, handed to the stand-in compiler as a real process: the judgement, the error log
// file, "log.txt", the faults that stop a run; and the elapsed-time text.
class TestPrintStep : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void printPackage_judgesTheLogAndKeepsFailures_data();
    void printPackage_judgesTheLogAndKeepsFailures();
    void compilerOutput_isKeptAfterTheError();
    void compilerThatCannotStart_failsWithTheSystemsReason();
    void timeLimit_stopsTheCompilerAndFails();
    void staleLog_isNeverJudgedAgain();
    void sameNameInTwoFolders_eachKeepsItsOwnErrorLog();
    void listedEntry_namesTheFileWritten_data();
    void listedEntry_namesTheFileWritten();
    void unwritableErrorLog_throwsAndRecordsNothing();
    void unreadableLog_throwsCannotOpen();

    void formatElapsed_data();
    void formatElapsed();

private:
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    static QByteArray Read(const QString &path);
    /// The compiler's log as an error log holds it: every line followed by CR LF.
    QByteArray LogAsErrorLog() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_compiler; // the compiler folder, ending in '/'
    QString m_program; // the program folder, ending in '/'
};

void TestPrintStep::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_compiler = Path(u"compiler/"_s);
    m_program = Path(u"program/"_s);
    QVERIFY(QDir().mkpath(m_compiler));
    QVERIFY(QDir().mkpath(m_program));
    QVERIFY2(!InstallStandin(m_compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
}

void TestPrintStep::cleanup()
{
    m_dir.reset();
}

QByteArray TestPrintStep::Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray TestPrintStep::LogAsErrorLog() const
{
    QByteArray log = Read(m_compiler + u"quarVel.log"_s);
    const qsizetype nul = log.indexOf('\0');
    if (nul >= 0)
        log.truncate(nul);
    log.replace("\r\n", "\n").replace('\r', '\n');
    if (!log.isEmpty() && !log.endsWith('\n'))
        log += '\n';
    return log.replace("\n", "\r\n");
}

void TestPrintStep::printPackage_judgesTheLogAndKeepsFailures_data()
{
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("switchName");
    QTest::addColumn<QByteArray>("switchValue");
    QTest::addColumn<TPackageOutcome>("outcome");
    // Empty when the error log is the compiler's own log; otherwise the "ERROR: " line Zembrix writes itself.
    QTest::addColumn<QByteArray>("ownError");
    QTest::addColumn<bool>("newLog"); // the compiler wrote a new log ("log.txt" then goes)

    QTest::newRow("valid package") << true << QByteArray() << QByteArray() << TPackageOutcome::Printed << QByteArray()
                                   << true;
    QTest::newRow("broken package") << false << QByteArray() << QByteArray() << TPackageOutcome::Failed
                                    << QByteArray() << true;
    QTest::newRow("NUL ends the text, success") << true << "QUARVEL_NUL_IN_LOG"_ba << "1"_ba
                                                << TPackageOutcome::Printed << QByteArray() << true;
    QTest::newRow("NUL ends the text, failure") << false << "QUARVEL_NUL_IN_LOG"_ba << "1"_ba
                                                << TPackageOutcome::Failed << QByteArray() << true;
    // A compiler that wrote a new log is judged by it alone, whatever its exit code or end.
    QTest::newRow("crash after writing, valid") << true << "QUARVEL_CRASH"_ba << "after"_ba
                                                << TPackageOutcome::Printed << QByteArray() << true;
    QTest::newRow("crash after writing, broken") << false << "QUARVEL_CRASH"_ba << "after"_ba
                                                 << TPackageOutcome::Failed << QByteArray() << true;
    QTest::newRow("exit code 3, valid") << true << "QUARVEL_EXIT_CODE"_ba << "3"_ba << TPackageOutcome::Printed
                                        << QByteArray() << true;
    // Without a verdict of the compiler's own the package has failed, and the error log says how it ended.
#ifdef Q_OS_WIN
    // abort() is an exit with code 3 on Windows; a crash is an unhandled exception.
    QTest::newRow("crash before writing") << true << "QUARVEL_CRASH"_ba << "fault"_ba << TPackageOutcome::Failed
                                          << "ERROR: quarVEL crashed with exception code 0xC0000005 and left no log."_ba
                                          << false;
#else
    QTest::newRow("crash before writing") << true << "QUARVEL_CRASH"_ba << "1"_ba << TPackageOutcome::Failed
                                          << "ERROR: quarVEL was ended by signal 6 and left no log."_ba << false;
#endif
    QTest::newRow("no log, valid") << true << "QUARVEL_NO_LOG"_ba << "1"_ba << TPackageOutcome::Failed
                                   << "ERROR: quarVEL ended with exit code 0 and left no log."_ba << false;
    QTest::newRow("no log, broken") << false << "QUARVEL_NO_LOG"_ba << "1"_ba << TPackageOutcome::Failed
                                    << "ERROR: quarVEL ended with exit code 1 and left no log."_ba << false;
    QTest::newRow("empty log") << true << "QUARVEL_EMPTY_LOG"_ba << "1"_ba << TPackageOutcome::Failed
                               << "ERROR: quarVEL ended with exit code 0 and left an empty log."_ba << true;
}

void TestPrintStep::printPackage_judgesTheLogAndKeepsFailures()
{
    QFETCH(bool, valid);
    QFETCH(QByteArray, switchName);
    QFETCH(QByteArray, switchValue);
    QFETCH(TPackageOutcome, outcome);
    QFETCH(QByteArray, ownError);
    QFETCH(bool, newLog);

    const QString package = Path(u"books/My Book.opf"_s);
    QVERIFY(valid ? WriteValidPackage(package) : WriteBrokenPackage(package, TPackageFault::NoSpine));
    // A "log.txt" left from before shows whether the step deleted it.
    QVERIFY(WriteBytes(m_compiler + u"log.txt"_s, "earlier"));
    std::optional<TScopedEnv> fault;
    if (!switchName.isEmpty())
        fault.emplace(switchName.constData(), switchValue);

    const TPackageResult result = PrintPackage(m_compiler, package, m_program);

    QCOMPARE(result.Outcome, outcome);
    QCOMPARE(result.PackagePath, package);
    const QString errorLog = m_program + u"My Book.err"_s;
    QCOMPARE(QFileInfo::exists(errorLog), outcome == TPackageOutcome::Failed);
    if (outcome == TPackageOutcome::Failed) {
        QCOMPARE(result.PackageName, u"My Book"_s);
        QCOMPARE(result.ErrorLogPath, errorLog);
        const QByteArray written = Read(errorLog);
        if (ownError.isEmpty()) {
            QCOMPARE(written, LogAsErrorLog());
        } else {
            // Laid out as the compiler's logs are: a header paragraph, then the error paragraph.
            QVERIFY2(written.contains("\r\n\r\n" + ownError + "\r\n"), written.constData());
            QVERIFY(written.contains("Package: " + package.toLocal8Bit() + "\r\n"));
            QVERIFY(!written.contains("\n\n") && written.count('\n') == written.count("\r\n"));
        }
        QVERIFY(written.contains("\r\n\r\nERROR: "));
    }
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files).size(), outcome == TPackageOutcome::Failed ? 1 : 0);
    // "log.txt" goes after every package that left a new log, and only then.
    QCOMPARE(QFileInfo::exists(m_compiler + u"log.txt"_s), !newLog);
}

void TestPrintStep::compilerOutput_isKeptAfterTheError()
{
    const QString package = Path(u"books/Book.opf"_s);
    QVERIFY(WriteValidPackage(package));
    const TScopedEnv crash("QUARVEL_CRASH", "1"_ba);

    PrintPackage(m_compiler, package, m_program);

    const QByteArray written = Read(m_program + u"Book.err"_s);
#ifdef Q_OS_WIN
    // The compiler prints into a console window of its own there: nothing is captured, so none is kept.
    QVERIFY2(
        written.contains("\r\n\r\nERROR: quarVEL ") && !written.contains("Output of quarVEL"), written.constData());
#else
    QVERIFY2(
        written.contains("\r\n\r\nOutput of quarVEL:\r\nquarVEL stand-in: aborting on request"), written.constData());
#endif
}

void TestPrintStep::compilerThatCannotStart_failsWithTheSystemsReason()
{
    // Executable, but nothing this system can run: what a Windows program is to it.
    QVERIFY(WriteBytes(m_compiler + u"quarvel.exe"_s, "MZ\x90 not a program here"_ba));
    QVERIFY(QFile::setPermissions(
        m_compiler + u"quarvel.exe"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString package = Path(u"books/Book.opf"_s);
    QVERIFY(WriteValidPackage(package));

    const TPackageResult result = PrintPackage(m_compiler, package, m_program);

    QCOMPARE(result.Outcome, TPackageOutcome::Failed);
    const QByteArray written = Read(m_program + u"Book.err"_s);
    QVERIFY2(written.contains("\r\n\r\nERROR: quarVEL could not be started: "), written.constData());
#ifdef Q_OS_WIN
    // ERROR_BAD_EXE_FORMAT: the system's text for it with the program named, or where the system has no text, a
    // plain sentence; never the bare code.
    QVERIFY2(written.contains("is not a valid Win32 application")
            || written.contains("it is not a Windows program that this machine can run"),
        written.constData());
    QVERIFY2(!written.contains("0x000000c1") && !written.contains("%1"), written.constData());
#else
    QVERIFY2(written.contains("format"), written.constData());
#endif
}

void TestPrintStep::timeLimit_stopsTheCompilerAndFails()
{
    const QString package = Path(u"books/Book.opf"_s);
    QVERIFY(WriteValidPackage(package));
    const TScopedEnv hang("QUARVEL_HANG", "1"_ba);

    QElapsedTimer clock;
    clock.start();
    const TPackageResult result = PrintPackage(m_compiler, package, m_program, {}, 1);

    QVERIFY2(clock.elapsed() < 5000, "the time limit did not stop the compiler");
    QCOMPARE(result.Outcome, TPackageOutcome::Failed);
    const QByteArray written = Read(m_program + u"Book.err"_s);
    QVERIFY2(written.contains("\r\n\r\nERROR: quarVEL was stopped after 1 s (the time limit per package)\r\n"),
        written.constData());
}

void TestPrintStep::staleLog_isNeverJudgedAgain()
{
    const QString broken = Path(u"books/broken.opf"_s);
    const QString valid = Path(u"books/valid.opf"_s);
    QVERIFY(WriteBrokenPackage(broken, TPackageFault::NoManifest));
    QVERIFY(WriteValidPackage(valid));

    // A good package leaves "[ERROR_NONE]" behind; a compiler that then writes nothing has not printed the next.
    QCOMPARE(PrintPackage(m_compiler, valid, m_program).Outcome, TPackageOutcome::Printed);
    const QByteArray goodLog = Read(m_compiler + u"quarVel.log"_s);
    {
        const TScopedEnv noLog("QUARVEL_NO_LOG", "1"_ba);
        const TPackageResult result = PrintPackage(m_compiler, broken, m_program);
        QCOMPARE(result.Outcome, TPackageOutcome::Failed);
        QVERIFY(Read(m_program + u"broken.err"_s).contains("ERROR: quarVEL ended with exit code 1 and left no log."));
    }
    // The log is only judged, never deleted.
    QCOMPARE(Read(m_compiler + u"quarVel.log"_s), goodLog);

    // A log rewritten with the same size, within the same second, is new all the same.
    QCOMPARE(PrintPackage(m_compiler, broken, m_program).Outcome, TPackageOutcome::Failed);
    const QByteArray first = Read(m_compiler + u"quarVel.log"_s);
    const TPackageResult again = PrintPackage(m_compiler, broken, m_program);
    QCOMPARE(again.Outcome, TPackageOutcome::Failed);
    QCOMPARE(Read(m_compiler + u"quarVel.log"_s).size(), first.size());
    QVERIFY(Read(m_program + u"broken.err"_s).contains("<manifest>"));
}

void TestPrintStep::sameNameInTwoFolders_eachKeepsItsOwnErrorLog()
{
    const QString first = Path(u"one/Book.opf"_s);
    const QString second = Path(u"two/Book.OPF"_s);
    QVERIFY(WriteBrokenPackage(first, TPackageFault::NoSpine));
    QVERIFY(WriteBrokenPackage(second, TPackageFault::WrongRoot));

    QCOMPARE(PrintPackage(m_compiler, first, m_program).Outcome, TPackageOutcome::Failed);
    QVERIFY(Read(m_program + u"Book.err"_s).contains("<spine>"));
    const TPackageResult result = PrintPackage(m_compiler, second, m_program);
    QCOMPARE(result.Outcome, TPackageOutcome::Failed);
    QCOMPARE(result.PackageName, u"Book (two)"_s);
    QCOMPARE(result.ErrorLogPath, m_program + u"Book (two).err"_s);
    QVERIFY(Read(m_program + u"Book (two).err"_s).contains("The root element is <book>"));
    QVERIFY(Read(m_program + u"Book.err"_s).contains("<spine>"));
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files, QDir::Name),
        (QStringList { u"Book (two).err"_s, u"Book.err"_s }));

    // The second compiles now: its own log goes, the first one's stays.
    QVERIFY(WriteValidPackage(second));
    const TPackageResult printed = PrintPackage(m_compiler, second, m_program);
    QCOMPARE(printed.Outcome, TPackageOutcome::Printed);
    QCOMPARE(printed.ClearedEntries, QStringList { u"Book (two)"_s });
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files), QStringList { u"Book.err"_s });
}

void TestPrintStep::listedEntry_namesTheFileWritten_data()
{
    QTest::addColumn<QString>("listedAs"); // the entry the list holds for the package's name, or empty
    QTest::addColumn<QStringList>("onDisk"); // error log files there before the package
    QTest::addColumn<QString>("written");

    // The failure of "book" is listed as "Book" already: its file is Book's, whatever its case on disk.
    QTest::newRow("entry's file as spelled") << u"Book"_s << QStringList { u"Book.err"_s } << u"Book.err"_s;
    QTest::newRow("entry's file in other case") << u"Book"_s << QStringList { u"BOOK.ERR"_s } << u"BOOK.ERR"_s;
    QTest::newRow("entry without its file") << u"Book"_s << QStringList {} << u"Book.err"_s;
    QTest::newRow("not listed, no file") << QString() << QStringList {} << u"book.err"_s;
    QTest::newRow("not listed, file in other case") << QString() << QStringList { u"Book.Err"_s } << u"Book.Err"_s;
}

void TestPrintStep::listedEntry_namesTheFileWritten()
{
    QFETCH(QString, listedAs);
    QFETCH(QStringList, onDisk);
    QFETCH(QString, written);
    for (const QString &name : onDisk)
        QVERIFY(WriteBytes(m_program + name, "earlier failure\r\n"));
    const QString package = Path(u"books/book.opf"_s);
    QVERIFY(WriteBrokenPackage(package, TPackageFault::NoMetadata));
    QString asked;
    const TListedEntry listed = [&](const QString &name) {
        asked = name;
        return listedAs.isEmpty() ? name : listedAs;
    };

    const TPackageResult result = PrintPackage(m_compiler, package, m_program, listed);

    QCOMPARE(asked, u"book"_s);
    QCOMPARE(result.PackageName, listedAs.isEmpty() ? u"book"_s : listedAs);
    COMPARE_FILE_PATH(result.ErrorLogPath, m_program + written);
    QCOMPARE(QDir(m_program).entryList({ u"*.err"_s }, QDir::Files), QStringList { written });
    QVERIFY(Read(m_program + written).contains("has no <metadata>"));
}

void TestPrintStep::unwritableErrorLog_throwsAndRecordsNothing()
{
    // A folder where the error log would go: it cannot be replaced by a file.
    QVERIFY(QDir().mkpath(m_program + u"Book.err"_s));
    const QString package = Path(u"books/Book.opf"_s);
    QVERIFY(WriteBrokenPackage(package, TPackageFault::NoSpine));

    try {
        PrintPackage(m_compiler, package, m_program);
        QFAIL("no error");
    } catch (const EFileError &error) {
        QCOMPARE(error.Message(), u"Cannot create file "_s + m_program + u"Book.err"_s);
    }
    QVERIFY(QFileInfo(m_program + u"Book.err"_s).isDir());
    QCOMPARE(QDir(m_program).entryList(QDir::Files), QStringList());
    // The package was not dealt with: its compiler's trace stays for another try.
    QVERIFY(QFileInfo::exists(m_compiler + u"log.txt"_s));
}

void TestPrintStep::unreadableLog_throwsCannotOpen()
{
    const QString package = Path(u"books/Book.opf"_s);
    QVERIFY(WriteValidPackage(package));
    const TPrintStep step = BeginPrintStep(m_compiler, package);
    // A new "log" appears that cannot be read as a file.
    QVERIFY(QDir().mkpath(m_compiler + u"quarVel.log"_s));
    TCompilerEnd end;
    end.kind = TCompilerEndKind::Exited;

    try {
        FinishPrintStep(step, end, m_program);
        QFAIL("no error");
    } catch (const EFileError &error) {
        QCOMPARE(error.Message(), u"Cannot open file "_s + m_compiler + u"quarVel.log"_s);
    }
    QVERIFY(QDir(m_program).isEmpty());
}

void TestPrintStep::formatElapsed_data()
{
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");

    const qint64 s = 1000;
    QTest::newRow("start") << qint64(0) << QChar(u':') << u"00:00:00"_s;
    QTest::newRow("just under a second") << qint64(999) << QChar(u':') << u"00:00:00"_s;
    QTest::newRow("59 s") << 59 * s << QChar(u':') << u"00:00:59"_s;
    QTest::newRow("1 h 2 min 3 s") << (3600 + 120 + 3) * s << QChar(u':') << u"01:02:03"_s;
    QTest::newRow("23:59:59") << (24 * 3600 - 1) * s << QChar(u':') << u"23:59:59"_s;
    QTest::newRow("hours modulo 24") << (25 * 3600 + 1) * s << QChar(u':') << u"01:00:01"_s;
    QTest::newRow("clock set back") << -5 * s << QChar(u':') << u"00:00:00"_s;
    QTest::newRow("other separator") << (10 * 3600 + 5 * 60 + 7) * s << QChar(u'.') << u"10.05.07"_s;
    // A run from 23:59:30 to 00:01:15 the next day lasts 1 min 45 s, not minus 23 hours.
    const QDateTime start(QDate(2024, 3, 9), QTime(23, 59, 30));
    const QDateTime now(QDate(2024, 3, 10), QTime(0, 1, 15));
    QTest::newRow("past midnight") << start.msecsTo(now) << QChar(u':') << u"00:01:45"_s;
}

void TestPrintStep::formatElapsed()
{
    QFETCH(qint64, msecs);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QCOMPARE(FormatElapsed(msecs, separator), text);
}

QTEST_GUILESS_MAIN(TestPrintStep)
#include "tst_printstep.moc"
