#include "platform/ListBox.h"

#include "platform/ListBoxAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <limits>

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
            std::max(m_list->ItemHeight(), option.fontMetrics.height()) };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A list box row is one line of plain text: draw it directly rather than through the style's general
        // item drawing (a text layout per row), which costs more than starting a compiler on a busy queue.
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active)                                ? QPalette::Active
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
        painter->drawText(
            option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (bold)
            painter->restore();
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            const QWidget *widget = option.widget;
            (widget ? widget->style() : QApplication::style())
                ->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

private:
    const TListBox *m_list;
};
} // namespace

TListBox::TListBox(QWidget *parent)
    : QAbstractItemView(parent)
    , m_model(new TSortedListModel(this))
{
    InstallListBoxAccessibility();
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TFixedHeightDelegate(this));
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_MacShowFocusRect);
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

int TListBox::RowHeight() const
{
    return std::max({ m_itemHeight, fontMetrics().height(), 1 });
}

void TListBox::RepaintNow()
{
    // A change of the entries updates the scroll bars at the next pass of the event loop; do it now, so the
    // repaint shows the entries as they are.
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

int TListBox::rowsInView() const
{
    return std::max(1, viewport()->height() / RowHeight());
}

int TListBox::rowAt(int y) const
{
    const qint64 content = qint64(y) + verticalOffset();
    // Rounded down, so that a point above the first row is row -1.
    return static_cast<int>(content >= 0 ? content / RowHeight() : (content + 1) / RowHeight() - 1);
}

int TListBox::rowWidth() const
{
    return std::max(m_contentWidth, viewport()->width());
}

int TListBox::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int TListBox::verticalOffset() const
{
    const qint64 offset
        = scrollsPerItem() ? qint64(verticalScrollBar()->value()) * RowHeight() : verticalScrollBar()->value();
    return static_cast<int>(std::min<qint64>(offset, std::numeric_limits<int>::max()));
}

bool TListBox::isIndexHidden(const QModelIndex &) const
{
    return false;
}

QRect TListBox::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_model || index.row() >= Count())
        return {};
    // Far outside the viewport a row's place only needs to stay outside it.
    const qint64 top = qint64(index.row()) * RowHeight() - verticalOffset();
    const int limit = 1 << 30;
    return { -horizontalOffset(), static_cast<int>(std::clamp<qint64>(top, -limit, limit)), rowWidth(), RowHeight() };
}

QModelIndex TListBox::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    if (row < 0 || row >= Count())
        return {};
    const QModelIndex index = m_model->index(row);
    return visualRect(index).contains(point) ? index : QModelIndex();
}

void TListBox::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != m_model)
        return;
    // Only up and down: the horizontal scroll stays where the user left it.
    const int row = index.row();
    QScrollBar *bar = verticalScrollBar();
    if (scrollsPerItem()) {
        const int fit = rowsInView();
        int value = bar->value();
        switch (hint) {
        case EnsureVisible:
            if (row < value)
                value = row;
            else if (row >= value + fit)
                value = row - fit + 1;
            break;
        case PositionAtTop:
            value = row;
            break;
        case PositionAtBottom:
            value = row - fit + 1;
            break;
        case PositionAtCenter:
            value = row - (fit - 1) / 2;
            break;
        }
        bar->setValue(value);
        return;
    }
    const qint64 top = qint64(row) * RowHeight();
    const qint64 bottom = top + RowHeight();
    const int height = viewport()->height();
    qint64 value = bar->value();
    switch (hint) {
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (bottom > value + height)
            value = bottom - height;
        break;
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = bottom - height;
        break;
    case PositionAtCenter:
        value = top + RowHeight() / 2 - height / 2;
        break;
    }
    bar->setValue(static_cast<int>(std::clamp<qint64>(value, bar->minimum(), bar->maximum())));
}

QModelIndex TListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = Count();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->index(0);
    int row = current.row();
    const int page = std::max(1, rowsInView() - 1);
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        --row;
        break;
    case MoveDown:
    case MoveNext:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break; // one column: nothing lies to either side
    }
    return m_model->index(std::clamp(row, 0, count - 1));
}

void TListBox::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // The rows the rectangle (viewport coordinates) reaches into; a click beside every row selects nothing.
    const QRect area = rect.normalized();
    int top = rowAt(area.top());
    int bottom = rowAt(area.bottom());
    if (area.width() == 1 && area.height() == 1 && !indexAt(area.topLeft()).isValid())
        top = bottom + 1;
    top = std::max(top, 0);
    bottom = std::min(bottom, Count() - 1);
    QItemSelection selection;
    if (top <= bottom)
        selection.select(m_model->index(top), m_model->index(bottom));
    selectionModel()->select(selection, command);
}

QRegion TListBox::visualRegionForSelection(const QItemSelection &selection) const
{
    // Only what lies in the viewport: a selection of a whole long list is one range, and one rectangle here.
    const int first = std::max(0, rowAt(0));
    const int last = std::min(Count() - 1, rowAt(viewport()->height() - 1));
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        if (range.model() != m_model)
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top <= bottom) {
            const QRect topRect = visualRect(m_model->index(top));
            region += QRect(0, topRect.top(), viewport()->width(), (bottom - top + 1) * RowHeight());
        }
    }
    return region;
}

void TListBox::updateGeometries()
{
    const int count = Count();
    // The width of the last entry, as a general list of rows of one size takes it: measuring every entry would
    // cost a text layout per entry at each change.
    if (count > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        m_contentWidth = itemDelegate()->sizeHint(option, m_model->index(count - 1)).width();
    } else {
        m_contentWidth = 0;
    }
    const QSize view = viewport()->size();
    const int height = RowHeight();
    QScrollBar *vertical = verticalScrollBar();
    if (scrollsPerItem()) {
        const int fit = rowsInView();
        vertical->setRange(0, std::max(0, count - fit));
        vertical->setPageStep(fit);
        vertical->setSingleStep(1);
    } else {
        const qint64 beyond = qint64(count) * height - view.height();
        vertical->setRange(0, static_cast<int>(std::clamp<qint64>(beyond, 0, std::numeric_limits<int>::max())));
        vertical->setPageStep(view.height());
        vertical->setSingleStep(height);
    }
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, m_contentWidth - view.width()));
    horizontal->setPageStep(view.width());
    horizontal->setSingleStep(height);
    QAbstractItemView::updateGeometries();
}

void TListBox::scrollContentsBy(int dx, int dy)
{
    const int pixels = scrollsPerItem() ? dy * RowHeight() : dy;
    scrollDirtyRegion(dx, pixels);
    viewport()->scroll(dx, pixels);
}

void TListBox::paintEvent(QPaintEvent *event)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel *selections = selectionModel();
    QAbstractItemDelegate *delegate = itemDelegate();
    QPainter painter(viewport());
    const int first = std::max(0, rowAt(event->rect().top()));
    const int last = std::min(Count() - 1, rowAt(event->rect().bottom()));
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = visualRect(index);
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && row == current.row())
            option.state |= QStyle::State_HasFocus;
        delegate->paint(&painter, option, index);
    }
}

// Rows come and go: the scroll ranges and the content width are brought up to date at the next pass of the event
// loop (or at once by RepaintNow), once for any number of changes meanwhile.
void TListBox::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    scheduleDelayedItemsLayout();
}

void TListBox::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    scheduleDelayedItemsLayout();
}

void TListBox::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (QAccessible::isActive() && current.isValid()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void TListBox::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (QAccessible::isActive()) {
        // The first row of each change, from the ranges rather than a list of every index.
        if (!selected.isEmpty()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(selected.first().top());
            QAccessible::updateAccessibility(&event);
        }
        if (!deselected.isEmpty()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(deselected.first().top());
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}
