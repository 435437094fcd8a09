#pragma once
#include <QAccessibleWidget>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>

class TListBox;

/// Lets assistive tools (screen readers) see a TListBox as a list of entries, as they see any list view: the list
/// with its name, each entry as a list item with its text, place, selection and focus, and the selection through
/// the table interface (one column). Installed once, before the first list box is made.
void InstallListBoxAccessibility();

/// The list box as a whole.
class TListBoxAccessible final : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TListBoxAccessible(TListBox *list);
    ~TListBoxAccessible() override;

    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    int selectedCellCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    QList<QAccessibleInterface *> selectedCells() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    /// Keeps the items handed out so far in step with the rows: an item follows its entry when rows are inserted
    /// or removed above it, and goes when its entry goes or the list is rebuilt.
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

private:
    TListBox *list() const;
    void followRows();
    void forgetItems();

    mutable QHash<int, QAccessible::Id> m_items; // row -> the item handed out for it
    QList<QMetaObject::Connection> m_connections;
};

/// One entry of a list box.
class TListBoxItemAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    TListBoxItemAccessible(TListBox *list, int row);

    /// The entry's row now, or -1 when it is gone.
    int Row() const;

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return Row(); }
    bool isSelected() const override;
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<TListBox> m_list;
    QPersistentModelIndex m_index;
};
