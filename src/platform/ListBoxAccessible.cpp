/*
 * Presents a TListBox to Qt's accessibility layer as a one-column table whose items are made when
 * first asked for. The factory makes the list's interface; its child() creates a row's item,
 * registers it with Qt and notes its id in m_items, and cellAt(), childAt(), focusChild() and
 * selectedCells() go through it. Selection, place and focus are read from the list at each query,
 * so it is m_items that must follow the model: followRows() rekeys it after inserts and removals,
 * forgetItems() empties it.
 */
#include "platform/ListBoxAccessible.h"

#include "platform/ListBox.h"

#include <QItemSelectionModel>
#include <QWindow>

namespace {

// Qt asks with the object's own class name first and then with those of its base classes, so a
// subclass of TListBox is served too; null leaves the object to other factories.
QAccessibleInterface *listBoxFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TListBox")) {
        if (auto *list = qobject_cast<TListBox *>(object))
            return new TListBoxAccessible(list);
    }
    return nullptr;
}

} // namespace

void InstallListBoxAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(listBoxFactory);
        return true;
    }();
    Q_UNUSED(installed)
}

TListBoxAccessible::TListBoxAccessible(TListBox *list)
    : QAccessibleWidget(list, QAccessible::List)
{
    // Followed here as well as through the view's accessibility events, which come only while an assistive tool
    // listens: the items handed out stay right either way.
    const TSortedListModel *model = list->Items();
    m_connections = {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, list, [this] { followRows(); }),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, [this] { followRows(); }),
        QObject::connect(model, &QAbstractItemModel::modelReset, list, [this] { forgetItems(); }),
    };
}

TListBoxAccessible::~TListBoxAccessible()
{
    // The lambdas capture this interface, but their context object is the list, which can outlive
    // it: left connected, a later row change would call into a destroyed object.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    forgetItems();
}

TListBox *TListBoxAccessible::list() const
{
    return static_cast<TListBox *>(widget());
}

QAccessible::State TListBoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.extSelectable = list()->selectionMode() == QAbstractItemView::ExtendedSelection;
    state.multiSelectable = list()->selectionMode() == QAbstractItemView::MultiSelection;
    return state;
}

int TListBoxAccessible::childCount() const
{
    return list()->Count();
}

int TListBoxAccessible::rowCount() const
{
    return list()->Count();
}

QAccessibleInterface *TListBoxAccessible::child(int index) const
{
    if (index < 0 || index >= list()->Count())
        return nullptr;
    const auto found = m_items.constFind(index);
    if (found != m_items.cend())
        return QAccessible::accessibleInterface(*found);
    auto *item = new TListBoxItemAccessible(list(), index);
    // Registering passes ownership to Qt's cache, so the map keeps an id rather than a pointer:
    // looking up the id of a deleted item gives null, not a dangling pointer.
    m_items.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

QAccessibleInterface *TListBoxAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

int TListBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // The parent test turns away an item of another list box, whose row number would mean nothing
    // here.
    const auto *item = dynamic_cast<const TListBoxItemAccessible *>(child);
    return item && item->parent() == this ? item->Row() : -1;
}

QAccessibleInterface *TListBoxAccessible::childAt(int x, int y) const
{
    const QPoint position = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = list()->indexAt(position);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *TListBoxAccessible::focusChild() const
{
    const int row = list()->currentIndex().isValid() ? list()->currentIndex().row() : -1;
    return row >= 0 ? child(row) : nullptr;
}

void *TListBoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The table base lies at its own address within the object, and the caller casts the void
    // pointer straight back to the table type, so the conversion must happen here.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

int TListBoxAccessible::selectedCellCount() const
{
    return list()->SelCount();
}

int TListBoxAccessible::selectedRowCount() const
{
    return list()->SelCount();
}

QList<QAccessibleInterface *> TListBoxAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (const int row : list()->SelectedRows())
        cells.append(child(row));
    return cells;
}

QList<int> TListBoxAccessible::selectedRows() const
{
    return list()->SelectedRows();
}

bool TListBoxAccessible::isRowSelected(int row) const
{
    return list()->Selected(row);
}

bool TListBoxAccessible::selectRow(int row)
{
    if (row < 0 || row >= list()->Count())
        return false;
    list()->SetSelected(row, true);
    return true;
}

bool TListBoxAccessible::unselectRow(int row)
{
    if (row < 0 || row >= list()->Count())
        return false;
    list()->SetSelected(row, false);
    return true;
}

void TListBoxAccessible::modelChange(QAccessibleTableModelChangeEvent *event)
{
    switch (event->modelChangeType()) {
    // A data change moves no row, and items read their text from the model when asked, so they
    // remain right.
    case QAccessibleTableModelChangeEvent::DataChanged:
        break;
    case QAccessibleTableModelChangeEvent::RowsInserted:
    case QAccessibleTableModelChangeEvent::RowsRemoved:
        followRows();
        break;
    default:
        forgetItems();
    }
}

void TListBoxAccessible::followRows()
{
    // Each item holds its entry, wherever it has moved; an item whose entry is gone goes too.
    QHash<int, QAccessible::Id> items;
    // Persistent indexes have already moved when the model signals, so Row() gives the new place.
    // With items at rows 2 and 5, removing row 3 yields keys 2 and 4; removing row 2 instead
    // deletes its item and leaves key 4. A second map is filled because rekeying in place could
    // overwrite an item not yet moved. A repeated call for the same change alters nothing.
    for (const QAccessible::Id id : std::as_const(m_items)) {
        auto *item = static_cast<TListBoxItemAccessible *>(QAccessible::accessibleInterface(id));
        const int row = item ? item->Row() : -1;
        if (row >= 0 && !items.contains(row))
            items.insert(row, id);
        else if (item)
            QAccessible::deleteAccessibleInterface(id);
    }
    m_items = items;
}

void TListBoxAccessible::forgetItems()
{
    for (const QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
    m_items.clear();
}

TListBoxItemAccessible::TListBoxItemAccessible(TListBox *list, int row)
    : m_list(list)
    , m_index(list->Items()->index(row))
{
}

// The guarded pointer turns null when the list is destroyed, the persistent index invalid when the
// entry is removed. text(), rect(), state() and isSelected() rely on this test before they use
// either.
int TListBoxItemAccessible::Row() const
{
    return m_list && m_index.isValid() ? m_index.row() : -1;
}

bool TListBoxItemAccessible::isValid() const
{
    return Row() >= 0;
}

QWindow *TListBoxItemAccessible::window() const
{
    return m_list ? m_list->window()->windowHandle() : nullptr;
}

QAccessibleInterface *TListBoxItemAccessible::parent() const
{
    return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
}

QString TListBoxItemAccessible::text(QAccessible::Text type) const
{
    if (!isValid() || type != QAccessible::Name)
        return {};
    return m_index.data(Qt::AccessibleTextRole).toString();
}

QRect TListBoxItemAccessible::rect() const
{
    if (!isValid())
        return {};
    QRect rect = m_list->visualRect(m_index);
    if (rect.isValid())
        rect.translate(m_list->viewport()->mapToGlobal(QPoint(0, 0)));
    return rect;
}

QAccessible::State TListBoxItemAccessible::state() const
{
    QAccessible::State state;
    if (!isValid())
        return state;
    // Both rectangles are in screen coordinates, so an entry scrolled out of view counts as
    // invisible. A viewport 200 high at y 100 covers 100 to 299; a row starting at 300 misses it.
    const QRect shown(m_list->viewport()->mapToGlobal(QPoint(0, 0)), m_list->viewport()->size());
    state.invisible = !m_list->isVisible() || !shown.intersects(rect());
    state.selectable = true;
    state.focusable = true;
    state.extSelectable = m_list->selectionMode() == QAbstractItemView::ExtendedSelection;
    state.multiSelectable = m_list->selectionMode() == QAbstractItemView::MultiSelection;
    state.selected = isSelected();
    // Marks the current entry whether or not the list itself has the keyboard focus.
    state.focused = m_list->currentIndex() == m_index;
    return state;
}

void *TListBoxItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
}

bool TListBoxItemAccessible::isSelected() const
{
    return isValid() && m_list->selectionModel()->isSelected(m_index);
}
