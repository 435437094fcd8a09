#include "logs/FirstErrorLine.h"
#include "support/Packages.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

// The first error line of an error log, read as a stream: the line of the first marker, else the first line.
class TestFirstErrorLine : public QObject
{
    Q_OBJECT

private slots:
    void firstErrorLine_data();
    void firstErrorLine();
    void hugeLog_isReadOnlyToTheMarker();
    void missingFile_givesNothing();
};

void TestFirstErrorLine::firstErrorLine_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("marked");

    QTest::newRow("the compiler's paragraphs") << QByteArray(
        "quarVEL 1.0\r\nPackage: a.opf\r\n\r\nERROR: a.opf(3,1): no spine\r\nmore\r\n\r\nERROR: second\r\n")
                                               << true << u"ERROR: a.opf(3,1): no spine"_s << true;
    QTest::newRow("marker in lower case, inside a line")
        << QByteArray("header\nwhere: error: Something broke\n") << true << u"where: error: Something broke"_s << true;
    QTest::newRow("lone CR line ends") << QByteArray("one\rtwo\rERROR: three\rfour") << true << u"ERROR: three"_s
                                       << true;
    QTest::newRow("last line without a break") << QByteArray("first\nERROR: last") << true << u"ERROR: last"_s << true;
    QTest::newRow("no marker: the first line")
        << QByteArray("Zembrix: no verdict\r\nERRORS: 3\r\n") << true << u"Zembrix: no verdict"_s << false;
    QTest::newRow("a marker without its blank is none") << QByteArray("ERROR:x\n") << true << u"ERROR:x"_s << false;
    QTest::newRow("an empty first line") << QByteArray("\r\nsecond\r\n") << true << QString() << false;
    QTest::newRow("a NUL ends the text") << QByteArray("first\n\0ERROR: hidden\n", 22) << true << u"first"_s << false;
    QTest::newRow("empty log") << QByteArray() << false << QString() << false;
    // In the system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows.
    QTest::newRow("non-ASCII text") << u"ERROR: caf\u00e9 \u2014 ok\n"_s.toLocal8Bit() << true
                                    << u"ERROR: caf\u00e9 \u2014 ok"_s << true;

    // Long lines are cut at 1024 bytes; a marker beyond that starts the text given.
    QTest::newRow("long marked line") << QByteArray("ERROR: ") + QByteArray(3000, 'x') + "\n"
                                      << true << u"ERROR: "_s + QString(1024 - 7, u'x') + u"..."_s << true;
    QTest::newRow("marker far into a long line") << QByteArray(5000, 'y') + "ERROR: late\n"
                                                 << true << u"...ERROR: late"_s << true;
    QTest::newRow("marker across the read's pieces")
        << QByteArray("start\n") + QByteArray(65536 - 6 - 3, 'z') + "\nERROR: split\n"
        << true << u"ERROR: split"_s << true;
#ifdef Q_OS_WIN
    // Code page 1252: every byte is a whole character, also those that would continue a character in UTF-8.
    QTest::newRow("a cut keeps every whole character")
        << QByteArray("ERROR: ") + QByteArray(1015, 'a') + "\x92\xe9\xe9\n"
        << true << u"ERROR: "_s + QString(1015, u'a') + u"\u2019\u00e9..."_s << true;
#else
    QTest::newRow("a cut does not split a character")
        << QByteArray("ERROR: ") + QByteArray(1016, 'a') + "\xc3\xa9\xc3\xa9\n"
        << true << u"ERROR: "_s + QString(1016, u'a') + u"..."_s << true;
#endif
}

void TestFirstErrorLine::firstErrorLine()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, found);
    QFETCH(QString, text);
    QFETCH(bool, marked);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.err"_s);
    QVERIFY(WriteBytes(path, log));
    const std::optional<TFirstErrorLine> line = FirstErrorLine(path);
    QCOMPARE(line.has_value(), found);
    if (!found)
        return;
    QCOMPARE(line->text, text);
    QCOMPARE(line->marked, marked);
}

void TestFirstErrorLine::hugeLog_isReadOnlyToTheMarker()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a named pipe");
#else
    // A log that never ends: a pipe whose writer stays open after the marker's line and a long trace. A reader that
    // went on past the marker's piece would wait for more until the writer gives up.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"endless.err"_s);
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    // The reader closes the pipe once it has its answer; the writer's rest then fails instead of ending the test.
    const auto previousPipeHandler = std::signal(SIGPIPE, SIG_IGN);
    QSemaphore answered;
    bool gaveUp = false;
    std::thread writer([&] {
        QFile pipe(path);
        if (!pipe.open(QIODevice::WriteOnly))
            return;
        // More than one piece of reading after the marker's line, and then nothing, for as long as the test waits.
        pipe.write("header\r\n\r\nERROR: found early\r\n");
        pipe.write(QByteArray(128 * 1024, 't'));
        pipe.flush();
        gaveUp = !answered.tryAcquire(1, 30000);
    });
    const std::optional<TFirstErrorLine> line = FirstErrorLine(path);
    answered.release();
    writer.join();
    std::signal(SIGPIPE, previousPipeHandler);
    QVERIFY2(!gaveUp, "the reader waited for the end of the log");
    QVERIFY(line && line->text == u"ERROR: found early"_s);
#endif
}

void TestFirstErrorLine::missingFile_givesNothing()
{
    QTemporaryDir dir;
    QVERIFY(!FirstErrorLine(dir.filePath(u"gone.err"_s)));
    QVERIFY(!FirstErrorLine(dir.path()));
}

QTEST_GUILESS_MAIN(TestFirstErrorLine)
#include "tst_firsterrorline.moc"
