#pragma once
#include "platform/TextStore.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

/// The entries of a sorted list box: kept in ascending order under the user's locale without regard to
/// letter case. One comparison decides both order and sameness: the locale's collation with case ignored,
/// and a case-insensitive comparison of the texts to separate what the locale alone would call equal.
/// Find is a binary search, a batch is merged in one pass, and removing the top entry costs no copy of the
/// list. The texts are packed in a TTextStore and nothing else is kept per entry: a collation key per entry
/// would cost more memory than the text itself.
class TSortedListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TSortedListModel(QObject *parent = nullptr);

    int Count() const { return static_cast<int>(m_entries.size() - m_first); }
    QString Item(int index) const { return m_store.Text(at(index)); }
    /// The entry's text without making a string of it: a view into the list, or into `buffer` (filled here).
    QStringView View(int index, TTextStore::TBuffer &buffer) const { return m_store.View(at(index), buffer); }
    QStringList Items() const;
    /// The texts of rows `first` to `last`, to be read on another thread while the list goes on changing.
    TTextSnapshot Snapshot(int first, int last) const;

    /// The list's comparison: negative, zero or positive as `a` sorts before, equal to or after `b`.
    int Compare(QStringView a, QStringView b) const;

    /// Tells whether two texts that the comparison calls equal, but spelled differently, stand for one entry.
    using TSameEntry = std::function<bool(const QString &a, const QString &b)>;
    /// Sets the test above. Without one, texts the comparison calls equal always stand for one entry; with one,
    /// only those it accepts do (two files whose names differ in letter case only, on a file system that tells
    /// case apart, are two entries), wherever this list looks for an equal entry: Find and AddBatch.
    void SetSameEntry(TSameEntry same) { m_same = std::move(same); }
    bool HasSameEntry() const { return static_cast<bool>(m_same); }

    /// Index of the entry equal to `text` without regard to letter case, or -1. With a sameness test, the entry
    /// spelled exactly as `text`, else the first equal one that the test takes as the same.
    int Find(const QString &text) const;
    /// Inserts `text` at its sorted place (after any equal entry) and returns its index.
    int Add(const QString &text);
    /// Adds every text at its sorted place in one merge; equal texts of the batch keep the order given, after
    /// any equal entry already listed. With `skipExisting`, a text equal to an entry already listed, or to an
    /// earlier text of the batch, is left out. Returns the number added.
    int AddBatch(QStringList texts, bool skipExisting);
    /// As above, for texts gathered without a string each (a folder search of many thousand files).
    int AddBatch(TTextBatch texts, bool skipExisting);
    void Delete(int index);
    /// Removes the entries at `rows` (any order; repeats and rows out of range are ignored), as if each were
    /// deleted from the last to the first. Returns the number removed.
    int DeleteRows(QList<int> rows);
    void Clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    using TRef = TTextStore::TRef;

    TRef at(int index) const { return m_entries[m_first + static_cast<size_t>(index)]; }
    int compare(const TTextStore &storeA, TRef a, const TTextStore &storeB, TRef b) const;
    int compare(TRef entry, QStringView text) const;
    size_t lowerBoundFrom(size_t from, const TTextStore &store, TRef text) const;
    size_t upperBoundFrom(size_t from, const TTextStore &store, TRef text) const;
    void sortBatch(TTextBatch &batch) const;
    void compact();
    void compactStore();

    bool same(const TTextStore &storeA, TRef a, const TTextStore &storeB, TRef b) const;

    QCollator m_collator;
    TSameEntry m_same;
    TTextStore m_store;
    std::vector<TRef> m_entries;
    size_t m_first = 0; // entries before this index were removed from the top and await compaction
};
