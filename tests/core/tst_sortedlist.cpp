#include "platform/SortedListModel.h"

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
        QTest::newRow("case ignored") << QStringList { u"b"_qs, u"A"_qs, u"c"_qs } << QStringList { u"A"_qs, u"b"_qs, u"c"_qs };
        QTest::newRow("paths") << QStringList { u"/books/Zeta.opf"_qs, u"/Books/alpha.opf"_qs, u"/books/beta.OPF"_qs }
                               << QStringList { u"/Books/alpha.opf"_qs, u"/books/beta.OPF"_qs, u"/books/Zeta.opf"_qs };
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
        model.Add(u"/books/b.opf"_qs);
        model.Add(u"/books/a.opf"_qs);
        QCOMPARE(model.Find(probe), index);
    }

    void addBatch_mergesAndSkipsDuplicates()
    {
        TSortedListModel model;
        model.Add(u"b"_qs);
        model.Add(u"d"_qs);
        const int added = model.AddBatch({ u"C"_qs, u"a"_qs, u"B"_qs, u"e"_qs, u"c"_qs }, true);
        QCOMPARE(added, 3);
        QCOMPARE(model.Items(), (QStringList { u"a"_qs, u"b"_qs, u"C"_qs, u"d"_qs, u"e"_qs }));
        QCOMPARE(model.AddBatch({ u"A"_qs, u"E"_qs }, true), 0);
        QCOMPARE(model.Count(), 5);
    }

    void deleteTop_repeatedly_keepsOrderAndFind()
    {
        TSortedListModel model;
        QStringList texts;
        for (int i = 0; i < 10000; ++i)
            texts << QStringLiteral("/q/%1.opf").arg(i, 5, 10, QLatin1Char('0'));
        model.AddBatch(texts, true);
        for (int i = 0; i < 9000; ++i) {
            QCOMPARE(model.Item(0), texts.at(i));
            model.Delete(0);
        }
        QCOMPARE(model.Count(), 1000);
        QCOMPARE(model.Find(texts.at(9500)), 500);
        model.Add(u"/a"_qs);
        QCOMPARE(model.Item(0), u"/a"_qs);
        model.Delete(500);
        QCOMPARE(model.Item(500), texts.at(9500));
        QCOMPARE(model.rowCount(), 1000);
    }
};

QTEST_GUILESS_MAIN(TestSortedList)
#include "tst_sortedlist.moc"
