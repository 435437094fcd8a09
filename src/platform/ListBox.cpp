#include "platform/ListBox.h"

#include <QItemSelectionModel>
#include <QStyledItemDelegate>

namespace {
/// Every row has the list's item height, so the view never measures rows one by one.
class TFixedHeightDelegate final : public QStyledItemDelegate
{
public:
    TFixedHeightDelegate(const TListBox *list)
        : QStyledItemDelegate(const_cast<TListBox *>(list))
        , m_list(list)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return { QStyledItemDelegate::sizeHint(option, index).width(), m_list->ItemHeight() };
    }

private:
    const TListBox *m_list;
};
} // namespace

TListBox::TListBox(QWidget *parent)
    : QListView(parent)
    , m_model(new TSortedListModel(this))
{
    setModel(m_model);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TFixedHeightDelegate(this));
    setLayoutMode(QListView::SinglePass);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool TListBox::Selected(int index) const
{
    return selectionModel()->isRowSelected(index, QModelIndex());
}

void TListBox::SetSelected(int index, bool selected)
{
    selectionModel()->select(m_model->index(index), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TListBox::SelCount() const
{
    return static_cast<int>(selectionModel()->selectedRows().size());
}

int TListBox::ItemIndex() const
{
    if (Count() == 0)
        return -1;
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : 0;
}

void TListBox::SetItemIndex(int index)
{
    selectionModel()->setCurrentIndex(m_model->index(index), QItemSelectionModel::NoUpdate);
}

void TListBox::SetItemHeight(int height)
{
    m_itemHeight = height;
    doItemsLayout();
}

void TListBox::RepaintNow()
{
    viewport()->repaint();
}
