/*
 * Checks TSortedListModel by filling it through Add() and AddBatch() and reading it back through
 * Items(), Item() and Find(). Tables give small lists with known results; larger lists are
 * compared with a second model filled one text at a time, or with rows worked out from the numbers
 * in the texts. Rows shift with each insertion and removal, so an index counts only for the list
 * as it stands when asked. The deletion tests therefore look up texts again after the rows above
 * them have gone.
 */
#include "platform/SortedListModel.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

// Order and sameness of the sorted list: one comparison, case ignored, locale collation.
class TestSortedList : public QObject
{
    Q_OBJECT
private slots:
    void add_keepsCaseInsensitiveOrder_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("case ignored") << QStringList { u"b"_qs, u"A"_qs, u"c"_qs }
                                      << QStringList { u"A"_qs, u"b"_qs, u"c"_qs };
        // By plain character codes "Zeta" would come before "beta", as 'Z' is 90 and 'b' is 98.
        // With case ignored the order is alpha, beta, Zeta, and "/Books" and "/books" count as the
        // same folder text.
        QTest::newRow("paths") << QStringList { u"/books/Zeta.opf"_qs, u"/Books/alpha.opf"_qs, u"/books/beta.OPF"_qs }
                               << QStringList { u"/Books/alpha.opf"_qs, u"/books/beta.OPF"_qs, u"/books/Zeta.opf"_qs };
        // A new text goes after those it equals, so "Book", added first, stays in front. Inserting
        // before equal texts would turn the two round.
        QTest::newRow("equal texts kept in order added")
            << QStringList { u"Book"_qs, u"book"_qs } << QStringList { u"Book"_qs, u"book"_qs };
    }
    void add_keepsCaseInsensitiveOrder()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, expected);
        TSortedListModel model;
        for (const QString &text : added)
            model.Add(text);
        QCOMPARE(model.Items(), expected);
    }

    void find_ignoresCaseOnly_data()
    {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<int>("index");
        QTest::newRow("exact") << u"/books/a.opf"_qs << 0;
        QTest::newRow("other case") << u"/BOOKS/A.OPF"_qs << 0;
        // Texts are compared as they stand, not as paths: ".." is not resolved, so this spelling
        // is not found although it names the same file.
        QTest::newRow("another spelling of the same file") << u"/books/../books/a.opf"_qs << -1;
        QTest::newRow("prefix") << u"/books/a.op"_qs << -1;
        QTest::newRow("second") << u"/books/B.opf"_qs << 1;
        QTest::newRow("missing") << u"/books/c.opf"_qs << -1;
    }
    void find_ignoresCaseOnly()
    {
        QFETCH(QString, probe);
        QFETCH(int, index);
        TSortedListModel model;
        // Added in reverse, so that index 0 for "a.opf" and 1 for "b.opf" come from the sorting
        // and not from the order of the calls.
        model.Add(u"/books/b.opf"_qs);
        model.Add(u"/books/a.opf"_qs);
        QCOMPARE(model.Find(probe), index);
    }

    void addBatch_mergesAndSkipsDuplicates()
    {
        TSortedListModel model;
        model.Add(u"b"_qs);
        model.Add(u"d"_qs);
        // Duplicates are judged against the list and within the batch. "B" equals the listed "b",
        // and "c" equals the "C" earlier in the same batch, so "C", "a" and "e" go in and the
        // count is 3. The spelling that came first stays.
        const int added = model.AddBatch({ u"C"_qs, u"a"_qs, u"B"_qs, u"e"_qs, u"c"_qs }, true);
        QCOMPARE(added, 3);
        QCOMPARE(model.Items(), (QStringList { u"a"_qs, u"b"_qs, u"C"_qs, u"d"_qs, u"e"_qs }));
        QCOMPARE(model.AddBatch({ u"A"_qs, u"E"_qs }, true), 0);
        QCOMPARE(model.Count(), 5);
    }

    // A batch must give the list that adding its texts one at a time (after a find, when duplicates are left
    // out) gives, whether it lands in a few places (announced place by place) or all over the list (one reset).
    void addBatch_matchesAddingOneAtATime_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("skipExisting");
        QTest::newRow("few places, duplicates left out") << 200 << 5 << true;
        QTest::newRow("all over, duplicates left out") << 200 << 400 << true;
        QTest::newRow("few places, duplicates kept") << 200 << 5 << false;
        QTest::newRow("all over, duplicates kept") << 200 << 400 << false;
        QTest::newRow("into an empty list") << 0 << 300 << true;
    }
    void addBatch_matchesAddingOneAtATime()
    {
        QFETCH(int, listed);
        QFETCH(int, added);
        QFETCH(bool, skipExisting);
        // Names from a small alphabet in mixed case, so that many texts are equal but for case.
        QRandomGenerator random(42);
        // Makes "/lib/" plus one to four characters, as the upper bound 5 is excluded. The fixed
        // seed gives the same texts on each run, so a failure can be repeated.
        const auto text = [&random] {
            static const QString letters = u"aAbBcC_ -.éÉ"_qs;
            QString t = u"/lib/"_qs;
            for (int i = random.bounded(1, 5); i > 0; --i)
                t += letters.at(random.bounded(letters.size()));
            return t;
        };
        TSortedListModel batched;
        TSortedListModel reference;
        QStringList first;
        for (int i = 0; i < listed; ++i)
            first << text();
        // This batch meets an empty list, the next one a filled list, so both cases are compared
        // with the reference. With zero texts listed, this call checks an empty batch instead.
        batched.AddBatch(first, skipExisting);
        for (const QString &t : first) {
            if (!skipExisting || reference.Find(t) < 0)
                reference.Add(t);
        }
        QCOMPARE(batched.Items(), reference.Items());

        QStringList second;
        for (int i = 0; i < added; ++i)
            second << text();
        // The growth of the reference is the count AddBatch() must return. Find() is asked after
        // the preceding Add(), so repeats inside the batch are left out of that count too, when
        // duplicates are skipped.
        const int before = reference.Count();
        for (const QString &t : second) {
            if (!skipExisting || reference.Find(t) < 0)
                reference.Add(t);
        }
        QCOMPARE(batched.AddBatch(second, skipExisting), reference.Count() - before);
        QCOMPARE(batched.Items(), reference.Items());
        // Neighbours may compare as 0, because equal texts stay in the list when duplicates are
        // kept. A strict comparison would fail those rows.
        for (int i = 1; i < batched.Count(); ++i)
            QVERIFY(batched.Compare(batched.Item(i - 1), batched.Item(i)) <= 0);
    }

    // Texts are kept packed, one byte per character where every character fits, two otherwise: whatever the
    // form, they come back exactly as given and are found as given.
    void texts_comeBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << u"/books/a.opf"_qs;
        QTest::newRow("accented") << u"/Bücher/Ärger.opf"_qs;
        QTest::newRow("cyrillic") << u"/книги/Война и мир.opf"_qs;
        QTest::newRow("han") << u"/書籍/紅樓夢.opf"_qs;
        QTest::newRow("outside the basic plane") << u"/books/\U0001F4DA.opf"_qs;
        // A lone surrogate is not valid UTF-16, and a round trip through UTF-8 would replace it.
        // It must come back as the same 16-bit value.
        QTest::newRow("unpaired surrogate") << (u"/books/"_qs + QChar(0xD800) + u".opf"_qs);
        QTest::newRow("empty") << QString();
        QTest::newRow("longer than a block") << QString(70000, QLatin1Char('x'));
    }
    void texts_comeBackExactly()
    {
        QFETCH(QString, text);
        TSortedListModel model;
        // The three texts give the tested one neighbours to be sorted among. Its row depends on
        // the collation, so the test asks Find() for it instead of expecting a fixed number.
        model.AddBatch({ u"/m/middle.opf"_qs, u"/z/last.opf"_qs, u"/a/first.opf"_qs }, true);
        model.Add(text);
        const int index = model.Find(text);
        QVERIFY(index >= 0);
        QCOMPARE(model.Item(index), text);
        QCOMPARE(model.data(model.index(index), Qt::DisplayRole).toString(), text);
        // Other case of the letters A to Z only: a full case mapping would also replace an unpaired surrogate.
        QString otherCase = text;
        for (QChar &c : otherCase) {
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
        }
        QCOMPARE(model.Find(otherCase), index);
        // Both spellings are already covered by the one entry, so nothing is added and the count
        // stays at three plus one.
        QCOMPARE(model.AddBatch({ text, otherCase }, true), 0);
        QCOMPARE(model.Count(), 4);
    }

    void deleteRows_removesExactlyThoseRows_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("left");
        QTest::newRow("scattered") << QList<int> { 4, 1, 3 } << QList<int> { 0, 2, 5 };
        // Rows -1 and 6 lie outside the six rows and the second 5 repeats the first, so two rows
        // go: 0 and 5. The returned count is of rows removed, not of rows asked for.
        QTest::newRow("repeats and rows out of range") << QList<int> { 5, -1, 5, 6, 0 } << QList<int> { 1, 2, 3, 4 };
        QTest::newRow("all") << QList<int> { 0, 1, 2, 3, 4, 5 } << QList<int> {};
        QTest::newRow("none") << QList<int> {} << QList<int> { 0, 1, 2, 3, 4, 5 };
    }
    void deleteRows_removesExactlyThoseRows()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, left);
        const QStringList texts { u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs, u"f"_qs };
        TSortedListModel model;
        model.AddBatch(texts, true);
        // Attached after the filling, to count the removal signals of DeleteRows() alone. Rows 4,
        // 1 and 3 form two runs, 1 and 3 to 4, whatever order they are given in.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QCOMPARE(model.DeleteRows(rows), texts.size() - left.size());
        QStringList expected;
        for (const int row : left)
            expected << texts.at(row);
        QCOMPARE(model.Items(), expected);
        // Neighbouring rows go in one step.
        QVERIFY(removed.size() <= 3);
    }

    void deleteRows_manyScattered_keepsTheRestInOrder()
    {
        TSortedListModel model;
        QStringList texts;
        // Padding with zeros to four digits makes the sorted order the same as the number order,
        // so a row in the model can be worked out from i.
        for (int i = 0; i < 1000; ++i)
            texts << QStringLiteral("/q/%1.opf").arg(i, 4, 10, QLatin1Char('0'));
        model.AddBatch(texts, true);
        QList<int> odd;
        QStringList even;
        for (int i = 0; i < texts.size(); ++i)
            (i % 2 ? odd.append(i) : even.append(texts.at(i)));
        QCOMPARE(model.DeleteRows(odd), 500);
        QCOMPARE(model.Items(), even);
        // Text 998 had 499 odd rows above it, so it moves up to row 499. Text 997 was itself on an
        // odd row and is gone.
        QCOMPARE(model.Find(texts.at(998)), 499);
        QCOMPARE(model.Find(texts.at(997)), -1);
    }

    void deleteTop_repeatedly_keepsOrderAndFind()
    {
        TSortedListModel model;
        QStringList texts;
        for (int i = 0; i < 10000; ++i)
            texts << QStringLiteral("/q/%1.opf").arg(i, 5, 10, QLatin1Char('0'));
        model.AddBatch(texts, true);
        // Row 0 must be the next text in turn after each removal, which would show at once if
        // removing at the front disturbed the order.
        for (int i = 0; i < 9000; ++i) {
            QCOMPARE(model.Item(0), texts.at(i));
            model.Delete(0);
        }
        QCOMPARE(model.Count(), 1000);
        // With 9000 rows gone from the top, text 9500 is at 9500 - 9000 = 500.
        QCOMPARE(model.Find(texts.at(9500)), 500);
        model.Add(u"/a"_qs);
        QCOMPARE(model.Item(0), u"/a"_qs);
        // "/a" took row 0 and pushed text 9500 to row 501, with text 9499 now at 500. Removing row
        // 500 brings text 9500 back there and the count from 1001 to 1000.
        model.Delete(500);
        QCOMPARE(model.Item(500), texts.at(9500));
        QCOMPARE(model.rowCount(), 1000);
    }
};

QTEST_GUILESS_MAIN(TestSortedList)
#include "tst_sortedlist.moc"
