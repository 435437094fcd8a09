#include "platform/TextLineWriter.h"
#include "platform/TextLines.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The streamed copy of a text's lines against reading the whole text into lines and writing them out.
class TestTextLineWriter : public QObject
{
    Q_OBJECT

    /// What reading the text into lines and writing each followed by CR LF gives.
    static QByteArray wholeCopy(const QByteArray &bytes)
    {
        QByteArray out;
        for (const QString &line : SplitTextLines(bytes))
            out += line.toLocal8Bit() + "\r\n";
        return out;
    }

    /// The streamed copy, fed in pieces of the given sizes (the last size repeats).
    static QByteArray streamedCopy(const QByteArray &bytes, const QList<int> &sizes)
    {
        QByteArray out;
        TTextLineWriter writer([&out](QByteArrayView piece) { out += piece; });
        qsizetype at = 0;
        for (int i = 0; at < bytes.size(); ++i) {
            const qsizetype size
                = std::min<qsizetype>(sizes.at(std::min<int>(i, int(sizes.size()) - 1)), bytes.size() - at);
            writer.Feed(QByteArrayView(bytes).sliced(at, size));
            at += size;
        }
        writer.Finish();
        return out;
    }

private slots:
    void copy_givesTheBytesOfTheWholeText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("lines in CR LF stay as they are") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("a last line gets its break") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n");
        QTest::newRow("LF and lone CR become CR LF") << QByteArray("a\nb\rc") << QByteArray("a\r\nb\r\nc\r\n");
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("a text ending in CR") << QByteArray("a\r") << QByteArray("a\r\n");
        QTest::newRow("empty lines") << QByteArray("\n\n") << QByteArray("\r\n\r\n");
        QTest::newRow("NUL ends the text") << QByteArray("a\r\nb\0c\r\nd", 9) << QByteArray("a\r\nb\r\n");
        QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QByteArray();
#ifdef Q_OS_WIN
        // The text is in Windows' ANSI code page (1252 where the tests run), in which every byte is a character:
        // a UTF-8 byte-order mark is three of them, and nothing is unreadable.
        QTest::newRow("byte-order mark bytes stay") << QByteArray("\xEF\xBB\xBF"
                                                                  "a\r\n")
                                                    << QByteArray("\xEF\xBB\xBF"
                                                                  "a\r\n");
        QTest::newRow("byte-order mark bytes alone") << QByteArray("\xEF\xBB\xBF") << QByteArray("\xEF\xBB\xBF\r\n");
#else
        QTest::newRow("byte-order mark at the start is dropped") << QByteArray("\xEF\xBB\xBF"
                                                                               "a\r\n")
                                                                 << QByteArray("a\r\n");
        QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << QByteArray();
#endif
        QTest::newRow("byte-order mark later stays") << QByteArray("a\r\n\xEF\xBB\xBF"
                                                                   "b")
                                                     << QByteArray("a\r\n\xEF\xBB\xBF"
                                                                   "b\r\n");
        QTest::newRow("UTF-8 stays") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                   "e \xF0\x9F\x98\x80\n")
                                     << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                   "e \xF0\x9F\x98\x80\r\n");
#ifdef Q_OS_WIN
        QTest::newRow("bytes beyond ASCII stay") << QByteArray("a\xFF"
                                                               "b\xC3\r\xE2\x82\n\xED\xA0\x80")
                                                 << QByteArray("a\xFF"
                                                               "b\xC3\r\n\xE2\x82\r\n\xED\xA0\x80\r\n");
#else
        QTest::newRow("invalid bytes become U+FFFD")
            << QByteArray("a\xFF"
                          "b\xC3\r\xE2\x82\n\xED\xA0\x80")
            << QByteArray("a\xEF\xBF\xBD"
                          "b\xEF\xBF\xBD\r\n\xEF\xBF\xBD\xEF\xBF\xBD\r\n\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\r\n");
#endif
    }
    void copy_givesTheBytesOfTheWholeText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(wholeCopy(bytes), expected);
        for (const QList<int> &sizes :
            { QList<int> { 1 << 20 }, QList<int> { 1 }, QList<int> { 2 }, QList<int> { 3, 1 } })
            QCOMPARE(streamedCopy(bytes, sizes), expected);
    }

    // Random texts of the bytes that matter, cut into random pieces: CR and LF at piece ends, characters and
    // byte-order marks split across pieces, invalid sequences broken by breaks and NULs.
    void copy_ofRandomTextsInRandomPieces_matchesTheWholeCopy()
    {
        const QList<QByteArray> atoms { "a", "b", " ", "\r", "\n", "\r\n", QByteArray("\0", 1), "\xEF\xBB\xBF",
            "\xC3\xA9", "\xC3", "\xA9", "\x80", "\xFF", "\xF0\x9F\x98\x80", "\xF0\x9F", "\xED\xA0\x80", "\xE2\x82",
            "\xEF\xBF\xBE", "\t" };
        QRandomGenerator random(20240611);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes;
            const int count = random.bounded(40);
            for (int i = 0; i < count; ++i) {
                // NULs rarely, so that most texts run to their end.
                const QByteArray &atom = atoms.at(random.bounded(atoms.size()));
                if (atom.startsWith('\0') && random.bounded(6) != 0)
                    continue;
                bytes += atom;
            }
            QList<int> sizes;
            for (int i = 0; i < 8; ++i)
                sizes << 1 + random.bounded(7);
            QCOMPARE(streamedCopy(bytes, sizes).toHex(' '), wholeCopy(bytes).toHex(' '));
        }
    }

    // Long texts of plain lines in CR LF, which pass sixteen bytes at a time, broken here and there by a line that
    // does not pass as it stands; fed in pieces that cut lines, CR LF pairs and characters anywhere.
    void copy_ofLongTextsOfPlainLines_matchesTheWholeCopy()
    {
        const QList<QByteArray> breaks { "\n", "\r", "\n\r", "\r\r\n", "\xC3\xA9", "\xFF", "\xF0\x9F\x98\x80", "\x7F" };
        QRandomGenerator random(20261215);
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes;
            const int lines = random.bounded(200);
            for (int i = 0; i < lines; ++i) {
                bytes += QByteArray(random.bounded(40), static_cast<char>('a' + random.bounded(26)));
                if (random.bounded(12) == 0)
                    bytes += breaks.at(random.bounded(breaks.size()));
                bytes += "\r\n";
            }
            if (random.bounded(2) == 0)
                bytes += QByteArray(random.bounded(20), 'z');
            QList<int> sizes;
            for (int i = 0; i < 8; ++i)
                sizes << 1 + random.bounded(round % 2 == 0 ? 40 : 400);
            QCOMPARE(streamedCopy(bytes, sizes).toHex(' '), wholeCopy(bytes).toHex(' '));
        }
    }

    // Several of the copy's pieces, with a line that runs across their ends: between buffers the bytes are written,
    // between files the stretches that pass as they stand are copied by the system where it can.
    void copyTextLines_copiesALongText_data()
    {
        QTest::addColumn<bool>("files");
        QTest::newRow("between buffers") << false;
        QTest::newRow("between files") << true;
    }
    void copyTextLines_copiesALongText()
    {
        QFETCH(bool, files);
        QByteArray bytes;
        for (int i = 0; i < 60000; ++i)
            bytes += "line " + QByteArray::number(i) + (i % 3 == 0 ? "\n" : "\r\n");
        for (int i = 0; i < 100000; ++i)
            bytes += "plain line " + QByteArray::number(i) + (i == 77777 ? "\r" : "") + "\r\n";
        bytes += QByteArray(3 << 20, 'x') + "\xC3\xA4\r\nend";
        QByteArray copied;
        if (files) {
            const QTemporaryDir dir;
            QFile source(dir.filePath(u"log"_s));
            QVERIFY(source.open(QIODevice::WriteOnly));
            QCOMPARE(source.write(bytes), bytes.size());
            source.close();
            QFile in(source.fileName());
            QVERIFY(in.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
            QFile out(dir.filePath(u"copy"_s));
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            QCOMPARE(CopyTextLines(in, out), TTextCopyResult::Copied);
            out.close();
            QVERIFY(out.open(QIODevice::ReadOnly));
            copied = out.readAll();
        } else {
            QBuffer in(&bytes);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QBuffer out(&copied);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(CopyTextLines(in, out), TTextCopyResult::Copied);
        }
        QCOMPARE(copied.size(), wholeCopy(bytes).size());
        QVERIFY(copied == wholeCopy(bytes));
    }
};

QTEST_GUILESS_MAIN(TestTextLineWriter)
#include "tst_textlinewriter.moc"
