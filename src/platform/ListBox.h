#pragma once
#include "platform/SortedListModel.h"

#include <QAbstractItemView>

/// A sorted, multi-select list box: a view over a TSortedListModel, with extended selection (click, Shift-click,
/// Ctrl-click), a fixed item height and one focused entry apart from the selection.
///
/// Every row has the same height, so where a row lies is a multiplication, not a layout: a change of the list
/// (the print run taking the top entry off a queue of a hundred thousand) costs the view the same whatever the
/// number of entries, where a general list view lays every row out again. Rows span the width of the longest of
/// the view and the last entry's text (the horizontal scroll range). The vertical scroll bar moves by whole rows,
/// or by pixels where the style asks for it; the view is laid out left to right only.
class TListBox : public QAbstractItemView
{
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
public:
    explicit TListBox(QWidget *parent = nullptr);

    TSortedListModel *Items() const { return m_model; }
    int Count() const { return m_model->Count(); }
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    int SelCount() const;
    /// The rows of the selected entries, ascending.
    QList<int> SelectedRows() const;
    /// Removes every selected entry, as if from the last to the first. The focus stays at its place in the
    /// list (on the entry that moves up into it when the focused one goes). Returns the number removed.
    int DeleteSelected();
    /// The focused entry: the one last clicked or moved to, and the first entry while the user has not
    /// touched the list; -1 when the list is empty.
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);
    /// The height of every row: the item height, or the font's height when that is taller.
    int RowHeight() const;
    /// Repaints the list at once rather than at the next pass of the event loop.
    void RepaintNow();
    /// Entries drawn in bold (for example the packages being compiled); an empty list draws none so.
    void SetEmphasized(const QStringList &entries);
    bool Emphasized(const QString &entry) const { return !m_emphasized.isEmpty() && m_emphasized.contains(entry); }

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    bool scrollsPerItem() const { return verticalScrollMode() == ScrollPerItem; }
    /// Rows that fit wholly in the viewport (at least one).
    int rowsInView() const;
    /// The row under viewport height `y`, unclamped.
    int rowAt(int y) const;
    /// The width of every row.
    int rowWidth() const;

    TSortedListModel *m_model;
    int m_itemHeight = 13;
    int m_contentWidth = 0; // the last entry's text, measured when the view's geometry is updated
    QStringList m_emphasized;
};
