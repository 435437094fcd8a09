/*
 * Feeds log bytes from memory to TLogScanner, which fills a TLogLineIndex, while the same bytes
 * lie in a temporary file that TLogReader reads with the help of that index. File and index must
 * therefore come from the same byte array. The results are compared with SplitTextLines and
 * ErrorHighlightRange, which work on the whole text, or with positions counted by hand. The tests
 * share one file name, so each log written replaces the one before.
 */
#include "logs/ErrorHighlight.h"
#include "logs/LogLineIndex.h"
#include "logs/LogReader.h"
#include "logs/LogScanner.h"
#include "logs/LogSearch.h"
#include "platform/SharedRead.h"
#include "platform/TextLines.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The large view's reading of a log: its line index, the highlight found while indexing, the pieces of long lines
// and the search, each against what the whole text gives.
class TestLogLineIndex : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The file is closed, and so flushed, when the function returns, before a caller opens it for
    // reading. qFatal ends the run because QVERIFY leaves with a plain return, which does not fit
    // a function that returns a QString.
    QString writeLog(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(u"log.err"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the log");
        return path;
    }

    /// The index of `bytes`, fed to the scanner in pieces of `piece` bytes.
    static void indexOf(const QByteArray &bytes, qsizetype piece, TLogLineIndex &index)
    {
        TLogScanner scanner;
        // The last piece may be shorter: 10 bytes in pieces of 7 are fed as 7 and 3. Empty input
        // skips the loop, and only Finish and the last AddTo run.
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            const bool goesOn = scanner.Feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
            // Comes before the check of goesOn, so that what the last accepted piece gave still
            // reaches the index.
            scanner.AddTo(index);
            if (!goesOn)
                break;
        }
        // Has to come before the last AddTo, which hands over what is settled only at the end of
        // the input, such as a last line without a break.
        scanner.Finish();
        scanner.AddTo(index);
    }

    /// The text of the line as the reader gives it, piece by piece.
    static QString lineText(TLogReader &reader, qint64 line)
    {
        QString text;
        for (qint64 piece = 0; piece < reader.PieceCount(line); ++piece)
            text += reader.PieceText(line, piece);
        return text;
    }

    /// The characters the text box highlights, each break as '\n'.
    static QString boxHighlight(const QByteArray &bytes)
    {
        // Brings every kind of break to CR LF and ends the last line with one too, so "a\nb"
        // becomes "a\r\nb\r\n". A log without lines stays empty.
        const QString box
            = LogBoxText(SplitTextLines(bytes).join(u"\r\n"_s) + (SplitTextLines(bytes).isEmpty() ? u""_s : u"\r\n"_s));
        const TTextRange range = ErrorHighlightRange(box);
        QString text = box.mid(range.start, range.length);
        // The pairs go first. If lone CRs were replaced before them, each CR LF would turn into
        // two line breaks.
        text.replace(u"\r\n"_s, u"\n"_s);
        text.replace(u'\r', u'\n');
        return text;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void scan_matchesTheWholeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Rows with a NUL use _ba literals, because a QByteArray made from a const char * stops at
        // the first NUL. Some literals are split before "ERROR" because E is a hex digit and would
        // otherwise be read as part of the \x escape.
        const QList<QPair<const char *, QByteArray>> cases {
            { "empty", QByteArray() },
            { "no marker", "all fine\r\n\r\nreally\r\n" },
            { "marker at the start", "ERROR: a\r\nb\r\n\r\nc\r\n\r\nd\r\n" },
            { "marker in the middle", "head\r\n\r\nx: ERROR: y\r\n\r\nhint\r\n\r\ntail\r\n" },
            { "marker at the end", "head\r\nmore\r\nerror: last" },
            { "LF breaks", "head\n\nERROR: a\n\nb\n\nc\n" },
            { "lone CR breaks", "head\r\rERROR: a\r\rb\r\rc" },
            { "marker paragraph last with a final empty line", "h\r\n\r\nERROR: x\r\ny\r\n\r\n" },
            { "one empty line after, not at the end", "ERROR: x\r\n\r\ny\r\nz\r\n" },
            { "runs of empty lines", "ERROR: a\r\n\r\n\r\n\r\nb\r\n" },
            { "NUL before the marker", "head\r\n\0ERROR: hidden\r\n"_ba },
            { "NUL inside the block", "ERROR: a\r\nb\0\r\n\r\nc\r\n"_ba },
            { "invalid UTF-8 around the marker",
                "\xFF\xC3 x\r\n\xE2\x82"
                "ERROR: \xED\xA0\x80\r\n\r\nz\xC3\r\n\r\n" },
            { "byte-order mark",
                "\xEF\xBB\xBF"
                "ERROR: bom\r\n\r\nnext\r\n" },
            { "marker without the space", "ERROR:no\r\n\r\nx\r\n" },
        };
        for (const auto &[name, bytes] : cases)
            QTest::newRow(name) << bytes;
        // A line of 10 MB with no break, the marker near its end.
        QByteArray longLine;
        longLine.reserve(10 << 20);
        // Every seventh word is followed by a two-byte UTF-8 character, so byte and character
        // offsets drift apart along the line. With more than 10485760 bytes, the log takes three
        // pieces of 1 << 22 = 4194304 bytes.
        for (int i = 0; longLine.size() < (10 << 20); ++i)
            longLine += "word" + QByteArray::number(i) + (i % 7 == 0 ? " \xC3\xA4 " : " ");
        QTest::newRow("a line of 10 MB") << QByteArray("first\r\n\r\n" + longLine + "ERROR: deep\r\n\r\nnext\r\n");
        // The same shared cases the box is tested with.
        QTest::newRow("shared: later paragraph")
            << u"[ERROR_FOUND]\r\nBuilding\r\n\r\nfile a.html: ERROR: no title\r\n\r\nhint\r\n\r\ndone\r\n"_s
                   .toLocal8Bit();
        QTest::newRow("shared: accented")
            << u"Übersetzung läuft\r\nERROR: Datei fehlt: äöü\r\n\r\nweiter\r\n\r\nEnde\r\n"_s.toLocal8Bit();
    }
    void scan_matchesTheWholeText()
    {
        QFETCH(QByteArray, bytes);
        const QString path = writeLog(bytes);
        const QStringList lines = SplitTextLines(bytes);
        // The largest size takes the short logs in one piece. Pieces of 7 cut breaks, characters
        // and markers at varying places, and pieces of 1 cut every one of them, so the scanner has
        // to carry its state from one Feed to the next.
        for (const qsizetype piece : { qsizetype(1) << 22, qsizetype(7), qsizetype(1) }) {
            // Byte by byte, the line of 10 MB would need over ten million calls of Feed.
            if (piece == 1 && bytes.size() > 100000)
                continue;
            TLogLineIndex index;
            indexOf(bytes, piece, index);
            QVERIFY(index.Complete());
            QCOMPARE(index.LineCount(), lines.size());
            TLogReader reader(path, index);
            QVERIFY(reader.Open());
            for (qint64 line = 0; line < index.LineCount(); ++line)
                QVERIFY2(lineText(reader, line) == lines.at(line), qPrintable(u"line %1"_s.arg(line)));
            const std::optional<TLogHighlight> highlight = index.Highlight();
            // Empty text stands for no highlight, so the index must have one exactly when this is
            // not empty.
            const QString expected = boxHighlight(bytes);
            QCOMPARE(highlight.has_value(), !expected.isEmpty());
            if (highlight)
                QVERIFY(reader.HighlightText(*highlight) == expected);
            QVERIFY(!reader.Shortened());
        }
    }

    // Every width of the scan finds the same breaks, NULs and places of the marker.
    void scanWidths_giveTheSameMasks()
    {
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator random(7);
        // Mostly the marker's own characters, breaks and NUL, so that near matches are frequent.
        // The braces add no terminating NUL, and sizeof is exactly the number of choices.
        const char alphabet[] = { 'e', 'E', 'r', 'o', ':', ' ', '\r', '\n', '\0', 'x', '\xC3', '\xA4', '\x80' };
        // 200 blocks of 64 bytes, and 6 bytes more so that a marker of 7 characters starting at
        // the last byte of the last block still lies within the array.
        QByteArray bytes(64 * 200 + 6, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = alphabet[random.bounded(int(sizeof alphabet))];
        // Byte 640 is 10 * 64, the first of block 10, which is why bit 0 of that block's
        // candidates is checked below. Byte 1000 is byte 40 of block 15. Both replacements keep
        // the length.
        bytes.replace(640, 7, "error: ");
        bytes.replace(1000, 7, "ERROR: ");
        for (const bool search : { true, false }) {
            std::vector<TScanMasks> bytewise(200);
            QVERIFY(ScanLogBlocks(bytes.constData(), 200, search, bytewise.data(), 1));
            QCOMPARE(bool(bytewise[10].candidates & 1), search);
            for (const int width : { 16, 32 }) {
                std::vector<TScanMasks> wide(200);
                // A width that is turned down here is skipped. Width 1 must succeed, as the others
                // are measured against it.
                if (!ScanLogBlocks(bytes.constData(), 200, search, wide.data(), width))
                    continue;
                for (size_t block = 0; block < 200; ++block) {
                    QCOMPARE(wide[block].crs, bytewise[block].crs);
                    QCOMPARE(wide[block].lfs, bytewise[block].lfs);
                    QCOMPARE(wide[block].nuls, bytewise[block].nuls);
                    QCOMPARE(wide[block].candidates, bytewise[block].candidates);
                }
            }
        }
    }

    void pieces_coverALongLineAndAreCountedOverTheLog()
    {
        QByteArray bytes = "short\r\n";
        QByteArray longLine;
        // In the system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows.
        const QByteArray accented = u"\u00e4bc"_s.toLocal8Bit();
        // The padding grows from 0 to 49 bytes and starts again, so the accented letters fall at
        // changing distances from the piece ends. A round adds far fewer bytes than a piece holds,
        // so the line ends early in its sixth piece.
        for (int i = 0; longLine.size() < 5 * LogPieceBytes + 100; ++i)
            longLine += accented + QByteArray(i % 50, 'x');
        bytes += longLine + "\r\nmiddle\r\n" + QByteArray(3 * LogPieceBytes, 'y') + "\r\nlast";
        const QString path = writeLog(bytes);
        TLogLineIndex index;
        indexOf(bytes, 65536, index);
        TLogReader reader(path, index);
        QVERIFY(reader.Open());
        QCOMPARE(reader.PieceCount(1), 6);
        // A line of exactly three piece lengths has no empty fourth piece.
        QCOMPARE(reader.PieceCount(3), 3);
        QCOMPARE(lineText(reader, 1), QString::fromLocal8Bit(longLine));
        QCOMPARE(lineText(reader, 3), QString(3 * LogPieceBytes, u'y'));
        // Global piece numbers run line after line.
        QCOMPARE(index.PieceCount(), 1 + 6 + 1 + 3 + 1);
        qint64 piece = 0;
        for (qint64 line = 0; line < index.LineCount(); ++line) {
            QCOMPARE(index.FirstPieceOf(line), piece);
            for (qint64 k = 0; k < reader.PieceCount(line); ++k, ++piece) {
                qint64 inLine = -1;
                QCOMPARE(index.LineOfPiece(piece, inLine), line);
                QCOMPARE(inLine, k);
            }
        }
        // A byte of the long line is found in its piece.
        const TLogPos pos = reader.PosOfByte(1, 3 * LogPieceBytes + 10);
        // Pieces count from 0, so a byte three piece lengths and ten bytes past the line's start
        // is in the fourth.
        QCOMPARE(pos.piece, 3);
    }

    void truncate_keepsTheLinesWithinTheNewSize()
    {
        const QByteArray bytes = "one\r\ntwo\r\nthree\r\nfour";
        TLogLineIndex index;
        indexOf(bytes, 1 << 20, index);
        QCOMPARE(index.LineCount(), 4);
        // The lines start at bytes 0, 5, 10 and 17. Size 12 cuts through "three", which is dropped
        // whole, and the two lines before it stay.
        index.Truncate(12);
        QCOMPARE(index.LineCount(), 2);
        QVERIFY(index.Shortened());
        qint64 start = 0;
        qint64 end = 0;
        index.LineRange(1, start, end);
        // The range takes in the line's break: "two" covers bytes 5 to 7, its CR LF bytes 8 and 9,
        // and end is one past them.
        QCOMPARE(end, 10);
    }

    void find_forwardAndBackward_ignoringCase_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<QList<qint64>>("from"); // line, piece, column
        QTest::addColumn<QList<qint64>>("found"); // line, piece, column; empty when none
        const QByteArray plain = "alpha\r\nbeta Error\r\ngamma\r\nerror again\r\n";
        QTest::newRow("forward from the start")
            << plain << u"ERROR"_s << false << QList<qint64> { 0, 0, 0 } << QList<qint64> { 1, 0, 5 };
        QTest::newRow("forward past the first")
            << plain << u"error"_s << false << QList<qint64> { 1, 0, 6 } << QList<qint64> { 3, 0, 0 };
        QTest::newRow("backward from the end")
            << plain << u"error"_s << true << QList<qint64> { 4, 0, 0 } << QList<qint64> { 3, 0, 0 };
        // A backward search leaves out a match that starts right at the given position.
        QTest::newRow("backward before the last")
            << plain << u"error"_s << true << QList<qint64> { 3, 0, 0 } << QList<qint64> { 1, 0, 5 };
        QTest::newRow("none") << plain << u"delta"_s << false << QList<qint64> { 0, 0, 0 } << QList<qint64> {};
        const QByteArray accented = u"eins\r\nZWEI ÄRGER\r\ndrei ärger\r\n"_s.toLocal8Bit();
        QTest::newRow("accented, forward")
            << accented << u"ärger"_s << false << QList<qint64> { 0, 0, 0 } << QList<qint64> { 1, 0, 5 };
        // Columns count characters, not bytes: "RGER" is at column 6 even where the letter before
        // it takes two bytes.
        QTest::newRow("ASCII needle in accented text, backward")
            << accented << u"RGER"_s << true << QList<qint64> { 3, 0, 0 } << QList<qint64> { 2, 0, 6 };
        // A match that runs across the end of a piece of a long line.
        QByteArray longLine(LogPieceBytes - 3, 'x');
        // The needle starts three bytes before the piece ends, so "nee" is in piece 0 and "dle" in
        // piece 1.
        longLine += "needle" + QByteArray(LogPieceBytes, 'z');
        QTest::newRow("across two pieces") << QByteArray("a\r\n" + longLine + "\r\nb") << u"NEEDLE"_s << false
                                           << QList<qint64> { 0, 0, 0 } << QList<qint64> { 1, 0, LogPieceBytes - 3 };
    }
    void find_forwardAndBackward_ignoringCase()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, needle);
        QFETCH(bool, backward);
        QFETCH(QList<qint64>, from);
        QFETCH(QList<qint64>, found);
        const QString path = writeLog(bytes);
        TLogLineIndex index;
        indexOf(bytes, 1 << 20, index);
        TLogReader reader(path, index);
        QVERIFY(reader.Open());
        // Stays false, so an empty result means that nothing matched and not that the search was
        // stopped.
        const std::atomic_bool stop = false;
        const std::optional<TLogMatch> match
            = FindInLog(reader, index, needle, TLogPos { from[0], from[1], from[2] }, backward, stop);
        QCOMPARE(match.has_value(), !found.isEmpty());
        // The rows without a match have an empty list in found, which must not be indexed below.
        if (!match)
            return;
        QCOMPARE(match->start, (TLogPos { found[0], found[1], found[2] }));
        // The match's characters are the needle's, in any letter case.
        QString text;
        // Only the first piece is cut at the start and only the last at the end, whose column is
        // one past the match. For the needle across two pieces this joins "nee" and "dle".
        for (qint64 piece = match->start.piece; piece <= match->end.piece; ++piece) {
            const QString pieceText = reader.PieceText(match->start.line, piece);
            const qsizetype start = piece == match->start.piece ? match->start.column : 0;
            const qsizetype end = piece == match->end.piece ? match->end.column : pieceText.size();
            text += pieceText.mid(start, end - start);
        }
        QCOMPARE(text.compare(needle, Qt::CaseInsensitive), 0);
    }

    void searchJob_goesRoundTheEnd()
    {
        const QByteArray bytes = "target one\r\nfiller\r\nfiller\r\n";
        const QString path = writeLog(bytes);
        TLogLineIndex index;
        indexOf(bytes, 1 << 20, index);
        TLogSearchJob job(TSharedFile::Open(path), index, u"TARGET"_s, TLogPos { 2, 0, 0 }, false);
        job.start();
        // The result is read only once the job has ended, and the test fails if that takes more
        // than ten seconds.
        QVERIFY(job.wait(10000));
        QVERIFY(job.Match());
        QCOMPARE(job.Match()->start, (TLogPos { 0, 0, 0 }));
    }
};

QTEST_GUILESS_MAIN(TestLogLineIndex)
#include "tst_loglineindex.moc"
