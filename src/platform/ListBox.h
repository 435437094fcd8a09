#pragma once
#include "platform/SortedListModel.h"

#include <QListView>

/// A sorted, multi-select list box: a list view over a TSortedListModel, with extended selection
/// (click, Shift-click, Ctrl-click), a fixed item height and one focused entry apart from the selection.
class TListBox : public QListView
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
    /// Repaints the list at once rather than at the next pass of the event loop.
    void RepaintNow();
    /// Entries drawn in bold (for example the packages being compiled); an empty list draws none so.
    void SetEmphasized(const QStringList &entries);
    bool Emphasized(const QString &entry) const { return !m_emphasized.isEmpty() && m_emphasized.contains(entry); }

private:
    TSortedListModel *m_model;
    int m_itemHeight = 13;
    QStringList m_emphasized;
};
