#include "platform/ListBox.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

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
        // A font enlarged with the window (wide screens) gets rows tall enough for it.
        return { QStyledItemDelegate::sizeHint(option, index).width(),
            qMax(m_list->ItemHeight(), option.fontMetrics.height()) };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A list box row is one line of plain text: draw it directly rather than through the style's general
        // item drawing (a text layout per row), which costs more than starting a compiler on a busy queue.
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active)                             ? QPalette::Active
                                                                                  : QPalette::Inactive;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool bold = m_list->Emphasized(text);
        if (bold) {
            QFont font = option.font;
            font.setBold(true);
            painter->save();
            painter->setFont(font);
        }
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (bold)
            painter->restore();
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            const QWidget *widget = option.widget;
            (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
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
    selectionModel()->select(
        m_model->index(index), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TListBox::SelCount() const
{
    return static_cast<int>(SelectedRows().size());
}

QList<int> TListBox::SelectedRows() const
{
    // Read from the selection's ranges rather than one index per row: a whole list of a hundred thousand
    // entries selected is one range.
    QList<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TListBox::DeleteSelected()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return 0;
    const QModelIndex focused = currentIndex();
    const int focusedRow = focused.isValid() ? focused.row() : -1;
    const int removed = m_model->DeleteRows(rows);
    // Many scattered rows are removed by a reset, which forgets the focus; put it back where it was, less the
    // rows removed above it.
    if (focusedRow >= 0 && Count() > 0) {
        const auto above = std::lower_bound(rows.begin(), rows.end(), focusedRow) - rows.begin();
        SetItemIndex(std::min(focusedRow - static_cast<int>(above), Count() - 1));
    }
    return removed;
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
    // A change of the entries lays the rows out at the next pass of the event loop; do it now, so the repaint
    // shows the entries as they are.
    executeDelayedItemsLayout();
    viewport()->repaint();
}

void TListBox::SetEmphasized(const QStringList &entries)
{
    if (entries == m_emphasized)
        return;
    m_emphasized = entries;
    viewport()->update();
}
