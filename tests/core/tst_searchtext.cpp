/*
 * Checks the rules of SearchText, which gives the position of a needle in a text, and of
 * PackageName, which cuts a path down to the bare name of its package. Positions count from 1 and
 * 0 means not found, so a start or result of 1 is the first byte. The tables hold the cases, and
 * the function after each table runs once per row. One more test passes strings in place of bytes
 * and checks that the positions still count bytes.
 */
#include "support/PackageName.h"
#include "support/SearchText.h"

#include <QTest>

#include <climits>

using namespace Qt::StringLiterals;

class TestSearchText : public QObject
{
    Q_OBJECT

private slots:
    void searchText_findsFirstOccurrenceFromCorrectedStart_data()
    {
        // Mode 0 treats A-Z and a-z as equal, mode 1 compares bytes exactly, and with another mode
        // nothing is found.
        QTest::addColumn<QByteArray>("needle");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("result");
        // The documented examples.
        QTest::newRow("fold finds upper-case text") << QByteArray(".opf") << QByteArray("Book.OPF") << 1 << 0 << 5;
        QTest::newRow("exact misses upper-case text") << QByteArray(".opf") << QByteArray("Book.OPF") << 1 << 1 << 0;
        QTest::newRow("first of two") << QByteArray(".opf") << QByteArray("my.opf.opf") << 1 << 0 << 3;
        QTest::newRow("upper-case needle") << QByteArray(".OPF") << QByteArray("a.opf") << 1 << 0 << 2;
        QTest::newRow("error log name") << QByteArray(".err") << QByteArray("Report.err") << 1 << 0 << 7;
        QTest::newRow("single letter folded") << QByteArray("B") << QByteArray("abc") << 1 << 0 << 2;
        QTest::newRow("from start 3 folded") << QByteArray("b") << QByteArray("abAB") << 3 << 0 << 4;
        QTest::newRow("from start 3 exact") << QByteArray("b") << QByteArray("abAB") << 3 << 1 << 0;
        QTest::newRow("start 2 skips the first") << QByteArray("ab") << QByteArray("abab") << 2 << 1 << 3;
        // The last place where the needle fits is 4 - 2 + 1 = 3, so a start of 10 is lowered to 3
        // and the needle is found there.
        QTest::newRow("start lowered to last") << QByteArray("ab") << QByteArray("abab") << 10 << 1 << 3;
        // The start is lowered to 3 again, where "xx" stands. The match at 1 lies before the start
        // and must not be reported.
        QTest::newRow("only the last place tried") << QByteArray("ab") << QByteArray("abxx") << 10 << 1 << 0;
        QTest::newRow("start raised to 1") << QByteArray("ab") << QByteArray("abab") << 0 << 1 << 1;
        QTest::newRow("needle longer than text") << QByteArray("abc") << QByteArray("ab") << 1 << 0 << 0;
        QTest::newRow("other mode finds nothing") << QByteArray("x") << QByteArray("abc") << 1 << 2 << 0;
        // Further edges.
        QTest::newRow("empty needle") << QByteArray() << QByteArray("abc") << 1 << 1 << 0;
        QTest::newRow("empty text") << QByteArray("a") << QByteArray() << 1 << 0 << 0;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << 0 << 0 << 0;
        // The start comes down to 5 - 3 + 1 = 3. Adding the needle's length to INT_MAX before that
        // would overflow.
        QTest::newRow("needle ending the text from far start")
            << QByteArray("END") << QByteArray("xxEND") << INT_MAX << 0 << 3;
        // The start is raised to 1. Subtracting from INT_MIN before that would overflow.
        QTest::newRow("very negative start") << QByteArray("a") << QByteArray("xa") << INT_MIN << 1 << 2;
        QTest::newRow("overlap from 1") << QByteArray("aa") << QByteArray("aaa") << 1 << 1 << 1;
        // Matches may overlap: starting at 2 finds the pair made of the second and third byte.
        QTest::newRow("overlap from 2") << QByteArray("aa") << QByteArray("aaa") << 2 << 1 << 2;
        // The needle equals the text, so only the mode can be the reason for 0.
        QTest::newRow("mode 255") << QByteArray("a") << QByteArray("a") << 1 << 255 << 0;
        QTest::newRow("lower needle, upper text") << QByteArray("abz") << QByteArray("xABZ") << 1 << 0 << 2;
        // Only A-Z fold: bytes next to the letters and accented letters (Latin-1 Ä/ä) match only themselves.
        QTest::newRow("@ is not `") << QByteArray("@") << QByteArray("`") << 1 << 0 << 0;
        QTest::newRow("[ is not {") << QByteArray("[") << QByteArray("{") << 1 << 0 << 0;
        QTest::newRow("accented upper is not lower") << QByteArray("\xC4") << QByteArray("\xE4") << 1 << 0 << 0;
        QTest::newRow("accented byte matches itself") << QByteArray("x\xC4") << QByteArray("aX\xC4") << 1 << 0 << 2;
        // The comparison fails at the third byte, and the search must go on from the next place to
        // find the match at 4.
        QTest::newRow("first byte matches, rest not") << QByteArray("abd") << QByteArray("abcabd") << 1 << 0 << 4;
        // The lengths are given because a QByteArray made from a plain literal would end at the
        // first NUL.
        QTest::newRow("NUL bytes are ordinary") << QByteArray("\0b", 2) << QByteArray("a\0b", 3) << 1 << 1 << 2;
        // The first break pair stands at 9, so a start of 10 skips it. The y is at 13 and the
        // second pair begins at 14.
        QTest::newRow("CR LF CR LF from after first")
            << QByteArray("\r\n\r\n") << QByteArray("ERROR: x\r\n\r\ny\r\n\r\n") << 10 << 0 << 14;
    }

    void searchText_findsFirstOccurrenceFromCorrectedStart()
    {
        QFETCH(QByteArray, needle);
        QFETCH(QByteArray, text);
        QFETCH(int, start);
        QFETCH(int, mode);
        QFETCH(int, result);
        // The column is an int, but the rows stay within 0 to 255, so the cast changes no value.
        QCOMPARE(SearchText(needle, text, start, static_cast<quint8>(mode)), result);
    }

    void searchText_onStrings_countsLocalBytes()
    {
        const QString text = QString::fromUtf8("Bücher.OPF");
        const QByteArray bytes = text.toLocal8Bit();
        // Taken from the bytes, since the answer depends on the encoding: in UTF-8 the ü takes two
        // bytes and the result is 8, in a single-byte encoding it is 7.
        const int expected = static_cast<int>(bytes.indexOf(".OPF")) + 1;
        QCOMPARE(SearchText(QStringLiteral(".opf"), text, 1, 0), expected);
        QCOMPARE(SearchText(QStringLiteral(".opf"), text, 1, 1), 0);
        QCOMPARE(SearchText(QString(), text, 1, 0), 0);
    }

    void packageName_dropsFolderAndFinalOpf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"/books/Novel.opf"_s << u"Novel"_s;
        QTest::newRow("upper-case extension") << u"/books/Book.OPF"_s << u"Book"_s;
        // Only one extension is dropped, and it is the one at the end.
        QTest::newRow("first of two") << u"/books/my.opf.opf"_s << u"my.opf"_s;
        QTest::newRow("inside the name only") << u"/books/x.opfx"_s << u"x.opfx"_s;
        // With case ignored, ".Opf" also occurs inside the name. Cutting at the first match would
        // leave "Das".
        QTest::newRow("inside and at the end") << u"/books/Das.Opfer.opf"_s << u"Das.Opfer"_s;
        QTest::newRow("inside and at the end, other case") << u"/books/a.OPF.Opf"_s << u"a.OPF"_s;
        QTest::newRow("no extension") << u"/books/readme.txt"_s << u"readme.txt"_s;
        // The folder is dropped before the extension is looked for, so an .opf in a folder's name
        // has no effect.
        QTest::newRow("folder named like a package") << u"/books/set.opf/part"_s << u"part"_s;
        QTest::newRow("no folder") << u"Story.Opf"_s << u"Story"_s;
        // Nothing is left when the file name is the extension alone.
        QTest::newRow("only the extension") << u"/books/.opf"_s << u""_s;
        QTest::newRow("empty") << u""_s << u""_s;
        QTest::newRow("non-ASCII name kept")
            << QString::fromUtf8("/b/Ärger 日本.opf") << QString::fromUtf8("Ärger 日本");
        QTest::newRow("accented letters do not fold") << QString::fromUtf8("/b/a.ÖPF") << QString::fromUtf8("a.ÖPF");
    }

    void packageName_dropsFolderAndFinalOpf()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(PackageName(path), name);
    }
};

QTEST_GUILESS_MAIN(TestSearchText)
#include "tst_searchtext.moc"
