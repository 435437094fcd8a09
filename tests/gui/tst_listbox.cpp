#include "platform/ListBox.h"

#include <QAccessible>
#include <QImage>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList entries(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << u"/library/book %1.opf"_s.arg(i, 6, 10, QLatin1Char('0'));
    return list;
}

// A list box on its own, shown, with `count` entries.
struct TShownList
{
    TListBox list;
    explicit TShownList(int count)
    {
        list.resize(300, 200);
        list.Items()->AddBatch(entries(count), true);
        list.show();
        if (!QTest::qWaitForWindowExposed(&list))
            qFatal("the list box was not shown");
        list.RepaintNow();
    }
    QModelIndex index(int row) const { return list.Items()->index(row); }
    int rowsInView() const { return list.viewport()->height() / list.RowHeight(); }
    QColor pixelAtRow(int row)
    {
        const QImage image = list.viewport()->grab().toImage();
        const QRect rect = list.visualRect(index(row));
        return image.pixelColor(rect.right() - 3, rect.center().y());
    }
};

} // namespace

// The list box places its rows by arithmetic: where each entry lies, what a point hits, how far it scrolls, what
// the keyboard and the mouse select, what it paints after the list changed, and what assistive tools see.
class TestListBox : public QObject
{
    Q_OBJECT

private slots:
    void rows_lieOneBelowTheOther_andFollowTheScroll()
    {
        TShownList shown(1000);
        TListBox &list = shown.list;
        const int height = list.RowHeight();
        QVERIFY(height >= list.ItemHeight());
        QCOMPARE(list.visualRect(shown.index(0)).top(), 0);
        QCOMPARE(list.visualRect(shown.index(7)).top(), 7 * height);
        QCOMPARE(list.visualRect(shown.index(7)).height(), height);
        QVERIFY(list.visualRect(shown.index(7)).width() >= list.viewport()->width());
        QCOMPARE(list.indexAt(QPoint(5, 7 * height + height / 2)), shown.index(7));
        QVERIFY(!list.visualRect(list.Items()->index(1000)).isValid());

        // Scrolled by whole rows: the last page ends with the last entry.
        QScrollBar *bar = list.verticalScrollBar();
        QCOMPARE(bar->maximum(), 1000 - shown.rowsInView());
        list.scrollTo(shown.index(500), QAbstractItemView::PositionAtTop);
        QCOMPARE(bar->value(), 500);
        QCOMPARE(list.visualRect(shown.index(500)).top(), 0);
        QCOMPARE(list.indexAt(QPoint(5, height + 1)), shown.index(501));
        list.scrollTo(shown.index(10)); // above: becomes the top row
        QCOMPARE(bar->value(), 10);
        list.scrollTo(shown.index(900)); // below: becomes the bottom row
        QCOMPARE(bar->value(), 900 - shown.rowsInView() + 1);
        list.scrollTo(shown.index(999), QAbstractItemView::PositionAtTop);
        QCOMPARE(bar->value(), bar->maximum());

        // Entries taken off the top shorten the range at once; below the last entry nothing is hit.
        for (int i = 0; i < 990; ++i)
            list.Items()->Delete(0);
        list.RepaintNow();
        QCOMPARE(bar->maximum(), std::max(0, 10 - shown.rowsInView()));
        QVERIFY(!list.indexAt(QPoint(5, list.viewport()->height() - 1)).isValid());
    }

    void keyboard_movesTheFocus_andShiftExtendsTheSelection_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to"); // -1: one page below `from`
        QTest::newRow("down") << int(Qt::Key_Down) << 5 << 6;
        QTest::newRow("up") << int(Qt::Key_Up) << 5 << 4;
        QTest::newRow("up at the top") << int(Qt::Key_Up) << 0 << 0;
        QTest::newRow("end") << int(Qt::Key_End) << 5 << 199;
        QTest::newRow("home") << int(Qt::Key_Home) << 150 << 0;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 5 << -1;
        QTest::newRow("left stays") << int(Qt::Key_Left) << 5 << 5;
    }
    void keyboard_movesTheFocus_andShiftExtendsTheSelection()
    {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        TShownList shown(200);
        TListBox &list = shown.list;
        if (to < 0)
            to = from + shown.rowsInView() - 1;
        list.setFocus();
        list.setCurrentIndex(shown.index(from));
        QTest::keyClick(&list, Qt::Key(key));
        QCOMPARE(list.ItemIndex(), to);
        QCOMPARE(list.SelectedRows(), QList<int> { to });
        QVERIFY(list.viewport()->rect().contains(list.visualRect(shown.index(to)).center()));

        QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
        const int next = std::min(to + 1, 199);
        QList<int> range;
        for (int row = std::min(to, next); row <= std::max(to, next); ++row)
            range << row;
        QCOMPARE(list.SelectedRows(), range);
    }

    void clickBelowTheEntries_clearsTheSelection()
    {
        TShownList shown(3);
        shown.list.SetSelected(1, true);
        QTest::mouseClick(shown.list.viewport(), Qt::LeftButton, {}, QPoint(5, shown.list.viewport()->height() - 2));
        QCOMPARE(shown.list.SelCount(), 0);
        QTest::mouseClick(shown.list.viewport(), Qt::LeftButton, {}, shown.list.visualRect(shown.index(2)).center());
        QCOMPARE(shown.list.SelectedRows(), QList<int> { 2 });
    }

    // The print run takes the top entry off and repaints at once: the rows below move up in the same paint.
    void topRemoval_paintsEveryRowInItsNewPlace()
    {
        TShownList shown(5000);
        TListBox &list = shown.list;
        const QColor base = shown.pixelAtRow(3);
        list.SetSelected(3, true);
        list.RepaintNow();
        const QColor highlight = shown.pixelAtRow(3);
        QVERIFY(highlight != base);
        list.Items()->Delete(0);
        list.RepaintNow();
        QCOMPARE(shown.pixelAtRow(2), highlight);
        QCOMPARE(shown.pixelAtRow(3), base);
        QCOMPARE(list.Items()->Item(2), entries(5000).at(3));
    }

    // Assistive tools see a list of entries, as with any list view.
    void assistiveTools_seeEachEntry()
    {
        TShownList shown(50);
        TListBox &list = shown.list;
        list.setAccessibleName(u"Package Files"_s);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::List);
        QCOMPARE(face->text(QAccessible::Name), u"Package Files"_s);
        QCOMPARE(face->childCount(), 50);
        QVERIFY(face->state().extSelectable);

        QAccessibleInterface *item = face->child(5);
        QVERIFY(item && item->isValid());
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), list.Items()->Item(5));
        QCOMPARE(face->indexOfChild(item), 5);
        QCOMPARE(item->rect(), list.visualRect(shown.index(5)).translated(list.viewport()->mapToGlobal(QPoint(0, 0))));
        QCOMPARE(face->childAt(item->rect().center().x(), item->rect().center().y()), item);
        QVERIFY(face->child(49)->state().invisible); // below the viewport

        list.SetSelected(5, true);
        list.SetItemIndex(5);
        QVERIFY(item->state().selected && item->state().focused);
        QCOMPARE(face->focusChild(), item);
        QAccessibleTableInterface *table = face->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->selectedRows(), QList<int> { 5 });
        QVERIFY(table->selectRow(7));
        QCOMPARE(list.SelectedRows(), (QList<int> { 5, 7 }));

        // An item follows its entry when entries above it go, and goes with its entry.
        const QString text = item->text(QAccessible::Name);
        QAccessibleInterface *top = face->child(0);
        QVERIFY(top);
        list.Items()->Delete(0);
        QCOMPARE(item->tableCellInterface()->rowIndex(), 4);
        QCOMPARE(item->text(QAccessible::Name), text);
        QCOMPARE(face->child(4), item);
        QVERIFY(face->child(0) != nullptr);
        QCOMPARE(face->child(0)->text(QAccessible::Name), list.Items()->Item(0));
        list.Items()->Clear();
        QCOMPARE(face->childCount(), 0);
        QVERIFY(!face->child(0));
    }
};

QTEST_MAIN(TestListBox)
#include "tst_listbox.moc"
