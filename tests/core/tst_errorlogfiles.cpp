#include "logs/ErrorHighlight.h"
#include "logs/ErrorLogs.h"
#include "platform/FileError.h"
#include "support/HighlightCases.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Error log files on disk (naming, finding, deleting, reading) and the block of a log that is highlighted.
class TestErrorLogFiles : public QObject
{
    Q_OBJECT

    static void writeFile(const QString &path, const QByteArray &bytes = QByteArray("log\r\n"))
    {
        // Opening with WriteOnly empties an existing file, including one whose name differs only
        // in case where the file system ignores case. The file is closed on return, so its bytes
        // are there for the test to read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private slots:
    void errorLogEntry_dropsTheFinalErrInAnyCase_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("entry");
        QTest::newRow("lower case") << u"Book.err"_s << u"Book"_s;
        QTest::newRow("upper case") << u"Book.ERR"_s << u"Book"_s;
        QTest::newRow("mixed case") << u"a.Err"_s << u"a"_s;
        QTest::newRow("inner .err stays") << u"my.errata.err"_s << u"my.errata"_s;
        // The extension is removed once, not repeatedly; otherwise x.err.err and x.err would share
        // an entry.
        QTest::newRow("only the last of two") << u"x.err.err"_s << u"x.err"_s;
        QTest::newRow("no extension") << u"errata"_s << u"errata"_s;
    }
    void errorLogEntry_dropsTheFinalErrInAnyCase()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, entry);
        QCOMPARE(ErrorLogEntry(fileName), entry);
    }

    void findErrorLogs_listsEveryErrFileByItsEntry()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + u"/"_s;
        for (const QString &name : { u"b.err"_s, u"A.err"_s, u"c.err"_s, u"Book.ERR"_s, u"my.errata.err"_s,
                 u"book.err"_s, u"notes.txt"_s, u"errata"_s, u".hidden.err"_s })
            writeFile(folder + name);
        // A folder with a matching name is not an error log and must stay out of the list, as must
        // .hidden.err and the names without the extension.
        QVERIFY(QDir(folder).mkdir(u"folder.err"_s));

        QStringList entries = FindErrorLogs(folder);
        // Sorting makes the check independent of the order in which files are found. Capitals sort
        // before small letters, so Book comes before b.
        entries.sort();
#ifdef Q_OS_WIN
        // Windows ignores letter case: book.err was written into Book.ERR, which keeps its name and its entry.
        QCOMPARE(entries, (QStringList { u"A"_s, u"Book"_s, u"b"_s, u"c"_s, u"my.errata"_s }));
#else
        // Names that differ only in case are two files here, and each keeps its entry.
        QCOMPARE(entries, (QStringList { u"A"_s, u"Book"_s, u"b"_s, u"book"_s, u"c"_s, u"my.errata"_s }));
#endif
        // FindErrorLogs also makes the folder the current directory. That is state of the whole
        // process and stays set after the call.
        QCOMPARE(QDir::currentPath() + u"/"_s, folder);
    }

    void errorLogPath_findsTheFileWhateverTheCaseOfItsExtension()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + u"/"_s;
        writeFile(folder + u"Book.ERR"_s);
        writeFile(folder + u"book.Err"_s);
        writeFile(folder + u"Other.err"_s);
        writeFile(folder + u"Only.ERR"_s);
        QCOMPARE(ErrorLogPath(folder, u"Other"_s), folder + u"Other.err"_s);
        // The entry is the file's name before the extension, so its own spelling decides between look-alikes.
        COMPARE_FILE_PATH(ErrorLogPath(folder, u"Book"_s), folder + u"Book.ERR"_s);
        COMPARE_FILE_PATH(ErrorLogPath(folder, u"book"_s), folder + u"book.Err"_s);
        // An entry spelled otherwise than any file (as a print run may add it) still finds one.
        COMPARE_FILE_PATH(ErrorLogPath(folder, u"ONLY"_s), folder + u"Only.ERR"_s);
        // With no file to find, the result is the entry plus .err in lower case, so callers get a
        // usable path and not an empty one.
        QCOMPARE(ErrorLogPath(folder, u"Gone"_s), folder + u"Gone.err"_s);
    }

    void deleteErrorLog_deletesTheFileOrReportsThatItCouldNot()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + u"/"_s;
        writeFile(folder + u"Book.ERR"_s);
        writeFile(folder + u"my.errata.err"_s);
        writeFile(folder + u"kept.err"_s);
        QVERIFY(QDir(folder).mkdir(u"folder.err"_s));

        // An empty string means that nothing is left to report; otherwise the result is the path
        // of the file that could not be deleted.
        QCOMPARE(DeleteErrorLog(folder, u"Book"_s), QString());
        QCOMPARE(DeleteErrorLog(folder, u"my.errata"_s), QString());
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList { u"kept.err"_s });
        // The aim is that the file is gone, so a missing file counts as success, and a folder of
        // that name is left untouched.
        QCOMPARE(DeleteErrorLog(folder, u"Book"_s), QString()); // already gone
        QCOMPARE(DeleteErrorLog(folder, u"folder"_s), QString()); // not a file
        QVERIFY(QDir(folder).exists(u"folder.err"_s));
        {
            TReadOnlyFolder readOnly(dir.path());
            VERIFY_READ_ONLY_FOLDER(readOnly);
            // KEPT matches no file exactly; the path reported is that of the file found, kept.err.
            COMPARE_FILE_PATH(DeleteErrorLog(folder, u"KEPT"_s), folder + u"kept.err"_s);
        }
        QVERIFY(QFile::exists(folder + u"kept.err"_s));
    }

    void cannotDeleteReport_namesEachFileOnALineOfItsOwn()
    {
        QCOMPARE(CannotDeleteReport({ u"/p/a.err"_s }), u"Cannot delete file /p/a.err"_s);
        // CR LF stands between the lines but not after the last one.
        QCOMPARE(CannotDeleteReport({ u"/p/a.err"_s, u"/p/b c.err"_s }),
            u"Cannot delete file /p/a.err\r\nCannot delete file /p/b c.err"_s);
    }

    void readErrorLogText_endsEveryLineWithCrLf_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // An empty file has no lines, so no break is added.
        QTest::newRow("empty file") << QByteArray() << QString();
        QTest::newRow("CR LF lines") << QByteArray("a\r\nb\r\n") << u"a\r\nb\r\n"_s;
        QTest::newRow("last line without break") << QByteArray("a\r\nb") << u"a\r\nb\r\n"_s;
        QTest::newRow("lone CR and lone LF") << QByteArray("a\rb\nc") << u"a\r\nb\r\nc\r\n"_s;
        QTest::newRow("empty lines kept") << QByteArray("a\n\n\nb\n") << u"a\r\n\r\n\r\nb\r\n"_s;
        // The length 9 is given because the constructor would otherwise stop at the NUL, and the
        // bytes behind it would not be in the file at all.
        QTest::newRow("NUL ends the text") << QByteArray("a\r\nb\0c\r\nd", 9) << u"a\r\nb\r\n"_s;
        // The text is encoded with the local 8-bit encoding that the reader is expected to decode
        // with, so the row does not depend on which one the machine uses.
        QTest::newRow("local 8-bit text") << u"Fehler: äöü\n"_s.toLocal8Bit() << u"Fehler: äöü\r\n"_s;
    }
    void readErrorLogText_endsEveryLineWithCrLf()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Book.err"_s);
        writeFile(path, bytes);
        QCOMPARE(ReadErrorLogText(path), text);
    }

    void readErrorLogText_missingFile_throwsCannotOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Gone.err"_s);
        try {
            ReadErrorLogText(path);
            // Reached only if nothing was thrown; without it a silent return would pass the test.
            QFAIL("no error for a missing file");
        } catch (const EFileError &error) {
            QCOMPARE(error.Message(), u"Cannot open file "_s + path);
        }
    }

    void logBoxText_endsEveryLineWithCrLf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("box");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("already CR LF") << u"a\r\n\r\nb\r\n"_s << u"a\r\n\r\nb\r\n"_s;
        QTest::newRow("no final break") << u"a\r\nb"_s << u"a\r\nb\r\n"_s;
        QTest::newRow("lone LF") << u"a\n\nb\n"_s << u"a\r\n\r\nb\r\n"_s;
        QTest::newRow("lone CR, last") << u"a\r\nb\r"_s << u"a\r\nb\r\n"_s;
        // Only CR followed by LF is one break. In the opposite order each counts by itself, which
        // leaves an empty line between a and b.
        QTest::newRow("LF CR is two breaks") << u"a\n\rb\r\n"_s << u"a\r\n\r\nb\r\n"_s;
        // The _s literal keeps its full length, so the NUL and the text after it do reach
        // LogBoxText, which must cut them off.
        QTest::newRow("NUL ends the text") << u"a\r\nb\0c\r\n"_s << u"a\r\nb\r\n"_s;
    }
    void logBoxText_endsEveryLineWithCrLf()
    {
        QFETCH(QString, text);
        QFETCH(QString, box);
        QCOMPARE(LogBoxText(text), box);
    }

    void errorHighlightRange_coversMarkerThroughSecondParagraphBreak_data()
    {
        // The rows come from a shared helper, which has to supply the columns text, start and
        // block fetched below.
        AddHighlightCases();
    }
    void errorHighlightRange_coversMarkerThroughSecondParagraphBreak()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QString, block);
        const QString box = LogBoxText(text);
        const TTextRange range = ErrorHighlightRange(box);
        // A negative start marks a row where nothing is to be highlighted.
        if (start < 0) {
            QVERIFY(range.isEmpty());
            return;
        }
        // The start is counted in the converted box text, so a lone LF before the marker shifts it
        // by one compared with the original text.
        QCOMPARE(range.start, qsizetype(start));
        QCOMPARE(box.mid(range.start, range.length), block);
    }

    void toDocumentRange_countsEachCrLfOnce_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("docStart");
        QTest::addColumn<int>("docLength");
        QTest::newRow("no break") << u"abc\r\n"_s << 1 << 2 << 1 << 2;
        // Offset 6 is the c; the two LFs before it are not counted, so it becomes 4.
        QTest::newRow("after two breaks") << u"a\r\nb\r\ncd\r\n"_s << 6 << 2 << 4 << 2;
        // The CR is what counts: five characters a, b, CR, LF, CR give length 4, and taking in the
        // final LF, as the next row does, adds nothing.
        QTest::newRow("ending on a CR") << u"ab\r\n\r\nc\r\n"_s << 0 << 5 << 0 << 4;
        QTest::newRow("ending on a LF") << u"ab\r\n\r\nc\r\n"_s << 0 << 6 << 0 << 4;
        // An empty range loses its position as well and becomes 0, 0.
        QTest::newRow("empty range") << u"ab\r\n"_s << 1 << 0 << 0 << 0;
    }
    void toDocumentRange_countsEachCrLfOnce()
    {
        QFETCH(QString, box);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(int, docStart);
        QFETCH(int, docLength);
        QCOMPARE(ToDocumentRange(box, { start, length }), (TTextRange { docStart, docLength }));
    }
};

QTEST_GUILESS_MAIN(TestErrorLogFiles)
#include "tst_errorlogfiles.moc"
