#pragma once
#include <QAbstractListModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QStringList>

#include <vector>

/// The entries of a sorted list box: kept in ascending order under the user's locale without regard to
/// letter case. One comparison decides both order and sameness: the collation key, with a case-insensitive
/// comparison of the texts to separate what the locale alone would call equal. Find is a binary search,
/// a batch is merged in one pass, and removing the top entry costs no copy of the list.
class TSortedListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TSortedListModel(QObject *parent = nullptr);

    int Count() const { return static_cast<int>(m_entries.size() - m_first); }
    QString Item(int index) const { return at(index).text; }
    QStringList Items() const;

    /// Index of the entry equal to `text` without regard to letter case, or -1.
    int Find(const QString &text) const;
    /// Inserts `text` at its sorted place (after any equal entry) and returns its index.
    int Add(const QString &text);
    /// Adds every text at its sorted place in one merge; with `skipExisting`, a text equal to an entry
    /// already listed, or to an earlier text of the batch, is left out. Returns the number added.
    int AddBatch(const QStringList &texts, bool skipExisting);
    void Delete(int index);
    void Clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Entry
    {
        QString text;
        QCollatorSortKey key;
    };

    const Entry &at(int index) const { return m_entries[m_first + static_cast<size_t>(index)]; }
    Entry makeEntry(const QString &text) const;
    int compare(const Entry &a, const Entry &b) const;
    size_t lowerBound(const Entry &probe) const;
    size_t upperBound(const Entry &probe) const;
    void compact();

    QCollator m_collator;
    std::vector<Entry> m_entries;
    size_t m_first = 0; // entries before this index were removed from the top and await compaction
};
