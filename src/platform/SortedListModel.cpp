#include "platform/SortedListModel.h"

#include <QLocale>

#include <algorithm>

TSortedListModel::TSortedListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The C locale has no collation of its own (Qt compares code points there, case and all); such
    // systems get the root collation, which orders as a user of any Latin-script locale expects.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    m_collator.setLocale(locale);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

QStringList TSortedListModel::Items() const
{
    QStringList items;
    items.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        items << Item(i);
    return items;
}

TSortedListModel::Entry TSortedListModel::makeEntry(const QString &text) const
{
    return Entry { text, m_collator.sortKey(text) };
}

int TSortedListModel::compare(const Entry &a, const Entry &b) const
{
    const int byLocale = a.key.compare(b.key);
    if (byLocale != 0)
        return byLocale;
    return QString::compare(a.text, b.text, Qt::CaseInsensitive);
}

size_t TSortedListModel::lowerBound(const Entry &probe) const
{
    const auto it = std::lower_bound(m_entries.begin() + static_cast<std::ptrdiff_t>(m_first), m_entries.end(), probe,
        [this](const Entry &e, const Entry &p) { return compare(e, p) < 0; });
    return static_cast<size_t>(it - m_entries.begin());
}

size_t TSortedListModel::upperBound(const Entry &probe) const
{
    const auto it = std::upper_bound(m_entries.begin() + static_cast<std::ptrdiff_t>(m_first), m_entries.end(), probe,
        [this](const Entry &p, const Entry &e) { return compare(p, e) < 0; });
    return static_cast<size_t>(it - m_entries.begin());
}

int TSortedListModel::Find(const QString &text) const
{
    const Entry probe = makeEntry(text);
    const size_t pos = lowerBound(probe);
    if (pos < m_entries.size() && compare(m_entries[pos], probe) == 0)
        return static_cast<int>(pos - m_first);
    return -1;
}

int TSortedListModel::Add(const QString &text)
{
    Entry entry = makeEntry(text);
    const size_t pos = upperBound(entry);
    const int row = static_cast<int>(pos - m_first);
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
    endInsertRows();
    return row;
}

int TSortedListModel::AddBatch(const QStringList &texts, bool skipExisting)
{
    if (texts.isEmpty())
        return 0;
    std::vector<Entry> batch;
    batch.reserve(static_cast<size_t>(texts.size()));
    for (const QString &text : texts)
        batch.push_back(makeEntry(text));
    // A stable sort keeps equal texts in the order given, so the first of them is the one kept.
    std::stable_sort(batch.begin(), batch.end(), [this](const Entry &a, const Entry &b) { return compare(a, b) < 0; });
    if (skipExisting) {
        batch.erase(std::unique(batch.begin(), batch.end(),
                        [this](const Entry &a, const Entry &b) { return compare(a, b) == 0; }),
            batch.end());
    }

    compact();
    std::vector<Entry> merged;
    merged.reserve(m_entries.size() + batch.size());
    auto old = m_entries.begin();
    int added = 0;
    for (Entry &entry : batch) {
        while (old != m_entries.end() && compare(*old, entry) <= 0)
            merged.push_back(std::move(*old++));
        if (skipExisting && !merged.empty() && compare(merged.back(), entry) == 0)
            continue;
        merged.push_back(std::move(entry));
        ++added;
    }
    if (added == 0)
        return 0;
    std::move(old, m_entries.end(), std::back_inserter(merged));
    // Rows land all over the list: one reset is far cheaper than thousands of scattered insert signals.
    beginResetModel();
    m_entries = std::move(merged);
    endResetModel();
    return added;
}

void TSortedListModel::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    beginRemoveRows(QModelIndex(), index, index);
    if (index == 0)
        ++m_first; // the print run takes the top entry every time: leave the hole for a later compaction
    else
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(m_first + static_cast<size_t>(index)));
    endRemoveRows();
    if (m_first > 4096 && m_first * 2 > m_entries.size())
        compact();
}

void TSortedListModel::Clear()
{
    beginResetModel();
    m_entries.clear();
    m_first = 0;
    endResetModel();
}

void TSortedListModel::compact()
{
    if (m_first == 0)
        return;
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_first));
    m_first = 0;
}

int TSortedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant TSortedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return Item(index.row());
    return {};
}
