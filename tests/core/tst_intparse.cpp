/*
 * Feeds one table of strings to StrToIntDef and TryStrToInt and checks that both agree on what
 * counts as a number. The function ending in _data fills the table, and Qt Test then calls the
 * test function of the same name once for each row. Rows at both ends of the int range pin down
 * where a value is still taken and where the default comes back.
 */
#include "support/IntParse.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestIntParse : public QObject
{
    Q_OBJECT

private slots:
    void strToIntDef_readsDecimalOrHexOrFallsBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("result");
        // The test function passes 777 as the default and takes a result of 777 as "no number", so
        // the two must match and no row may hold a string that really reads as 777.
        const int fb = 777; // the caller's default
        QTest::newRow("decimal") << u"456"_s << 456;
        QTest::newRow("leading blanks skipped") << u"   12"_s << 12;
        QTest::newRow("minus") << u"-4"_s << -4;
        QTest::newRow("plus") << u"+7"_s << 7;
        QTest::newRow("leading zeros") << u"0005"_s << 5;
        QTest::newRow("zero") << u"0"_s << 0;
        QTest::newRow("minus zero") << u"-0"_s << 0;
        QTest::newRow("largest") << u"2147483647"_s << 2147483647;
        QTest::newRow("smallest") << u"-2147483648"_s << INT_MIN;
        QTest::newRow("dollar hex") << u"$20"_s << 32;
        QTest::newRow("x hex") << u"x1F"_s << 31;
        QTest::newRow("X hex") << u"Xff"_s << 255;
        QTest::newRow("0x hex") << u"0x10"_s << 16;
        QTest::newRow("0X hex") << u"0XaB"_s << 171;
        // Eight digits fill all 32 bits and are read as two's complement, so this is -1 and not an
        // overflow.
        QTest::newRow("eight F digits") << u"$FFFFFFFF"_s << -1;
        QTest::newRow("hex high bit") << u"$80000000"_s << INT_MIN;
        QTest::newRow("hex with blanks before") << u"  $7FFFFFFF"_s << INT_MAX;
        QTest::newRow("empty") << u""_s << fb;
        QTest::newRow("only blanks") << u"   "_s << fb;
        QTest::newRow("letters") << u"abc"_s << fb;
        QTest::newRow("digits then letters") << u"12abc"_s << fb;
        QTest::newRow("trailing blank") << u"12 "_s << fb;
        QTest::newRow("blank inside") << u"1 2"_s << fb;
        QTest::newRow("tab is not a blank") << u"\t5"_s << fb;
        QTest::newRow("sign alone") << u"-"_s << fb;
        QTest::newRow("sign then blank") << u"- 5"_s << fb;
        QTest::newRow("two signs") << u"+-5"_s << fb;
        QTest::newRow("above range") << u"2147483648"_s << fb;
        QTest::newRow("below range") << u"-2147483649"_s << fb;
        QTest::newRow("far above range") << u"99999999999999999999999"_s << fb;
        // Refused for its length, as the value itself would be just 1.
        QTest::newRow("nine hex digits") << u"$000000001"_s << fb;
        QTest::newRow("hex prefix alone") << u"$"_s << fb;
        QTest::newRow("0x alone") << u"0x"_s << fb;
        QTest::newRow("signed hex") << u"-$10"_s << fb;
        QTest::newRow("bad hex digit") << u"$1G"_s << fb;
        QTest::newRow("decimal point") << u"1.5"_s << fb;
        // Fullwidth digits, for which QChar::isDigit is true.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("１２") << fb;
    }

    void strToIntDef_readsDecimalOrHexOrFallsBack()
    {
        QFETCH(QString, value);
        QFETCH(int, result);
        QCOMPARE(StrToIntDef(value, 777), result);
        QCOMPARE(TryStrToInt(value).has_value(), result != 777);
    }
};

QTEST_GUILESS_MAIN(TestIntParse)
#include "tst_intparse.moc"
