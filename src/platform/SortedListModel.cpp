#include "platform/SortedListModel.h"

#include <QLocale>

#include <algorithm>

namespace {

// Up to this many separate places of insertion or removal, a change is announced place by place, so a view
// keeps its selection and focused entry; beyond it one reset is far cheaper than the scattered signals (and
// moving the tail of a long list once per place).
constexpr size_t maxSeparatePlaces = 16;

} // namespace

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

TTextSnapshot TSortedListModel::Snapshot(int first, int last) const
{
    const TRef *entries = m_entries.data() + m_first;
    return m_store.Snapshot(entries + first, entries + last + 1);
}

int TSortedListModel::Compare(QStringView a, QStringView b) const
{
    // Texts spelled alike are equal under both comparisons; this is the common case of a folder added again,
    // and costs a memory comparison instead of a collation.
    if (a == b)
        return 0;
    // The collation compares from the first difference on: neighbouring paths of one folder cost little.
    const int byLocale = m_collator.compare(a, b);
    if (byLocale != 0)
        return byLocale;
    return a.compare(b, Qt::CaseInsensitive);
}

int TSortedListModel::compare(const TTextStore &storeA, TRef a, const TTextStore &storeB, TRef b) const
{
    if (storeA.SameSpelling(a, storeB, b))
        return 0;
    TTextStore::TBuffer bufferA;
    TTextStore::TBuffer bufferB;
    return Compare(storeA.View(a, bufferA), storeB.View(b, bufferB));
}

int TSortedListModel::compare(TRef entry, QStringView text) const
{
    TTextStore::TBuffer buffer;
    return Compare(m_store.View(entry, buffer), text);
}

// Exponential search from `from`, then a binary search in the last step: the texts of a sorted batch land at
// places that only grow, mostly close to the one before, so each costs a few comparisons, and a batch equal to
// the list (a folder added twice) costs about two per text rather than a search of the whole list.
// `before` tells whether an entry lies before the place sought; it holds for a leading run of the entries.
template <typename Before>
static size_t gallopFrom(const std::vector<TTextStore::TRef> &entries, size_t from, Before before)
{
    const size_t end = entries.size();
    size_t low = from;
    size_t high = from;
    size_t step = 1;
    while (high < end && before(entries[high])) {
        low = high + 1;
        high = low + step;
        step *= 2;
    }
    high = std::min(high, end);
    const auto first = entries.begin();
    const auto it = std::partition_point(
        first + static_cast<std::ptrdiff_t>(low), first + static_cast<std::ptrdiff_t>(high), before);
    return static_cast<size_t>(it - first);
}

size_t TSortedListModel::lowerBoundFrom(size_t from, const TTextStore &store, TRef text) const
{
    return gallopFrom(m_entries, from, [&](TRef entry) { return compare(m_store, entry, store, text) < 0; });
}

size_t TSortedListModel::upperBoundFrom(size_t from, const TTextStore &store, TRef text) const
{
    return gallopFrom(m_entries, from, [&](TRef entry) { return compare(m_store, entry, store, text) <= 0; });
}

bool TSortedListModel::same(const TTextStore &storeA, TRef a, const TTextStore &storeB, TRef b) const
{
    return !m_same || storeA.SameSpelling(a, storeB, b) || m_same(storeA.Text(a), storeB.Text(b));
}

int TSortedListModel::Find(const QString &text) const
{
    const auto first = m_entries.begin() + static_cast<std::ptrdiff_t>(m_first);
    auto it = std::partition_point(first, m_entries.end(), [&](TRef entry) { return compare(entry, text) < 0; });
    if (!m_same)
        return it != m_entries.end() && compare(*it, text) == 0 ? static_cast<int>(it - first) : -1;
    // Equal entries that are not the same stand side by side: the one spelled alike first, else one the test takes.
    int taken = -1;
    for (; it != m_entries.end() && compare(*it, text) == 0; ++it) {
        const QString entry = m_store.Text(*it);
        if (entry == text)
            return static_cast<int>(it - first);
        if (taken < 0 && m_same(entry, text))
            taken = static_cast<int>(it - first);
    }
    return taken;
}

int TSortedListModel::Add(const QString &text)
{
    const auto first = m_entries.begin() + static_cast<std::ptrdiff_t>(m_first);
    const auto it = std::partition_point(first, m_entries.end(), [&](TRef entry) { return compare(entry, text) <= 0; });
    const int row = static_cast<int>(it - first);
    const TRef ref = m_store.Append(text);
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(it, ref);
    endInsertRows();
    return row;
}

// A stable merge sort over the runs already in order. The texts of a folder search arrive folder by folder, each
// folder's names in order, so the batch is a few long runs (often one) and sorting it costs little more than
// one look at each neighbour pair.
void TSortedListModel::sortBatch(TTextBatch &batch) const
{
    std::vector<TRef> &refs = batch.refs;
    const auto less = [&](TRef a, TRef b) { return compare(batch.store, a, batch.store, b) < 0; };
    std::vector<size_t> bounds { 0 };
    for (size_t i = 1; i < refs.size(); ++i) {
        if (less(refs[i], refs[i - 1]))
            bounds.push_back(i);
    }
    bounds.push_back(refs.size());
    const auto at = [&refs](size_t i) { return refs.begin() + static_cast<std::ptrdiff_t>(i); };
    while (bounds.size() > 2) {
        std::vector<size_t> merged { 0 };
        size_t k = 0;
        for (; k + 2 < bounds.size(); k += 2) {
            if (less(refs[bounds[k + 1]], refs[bounds[k + 1] - 1]))
                std::inplace_merge(at(bounds[k]), at(bounds[k + 1]), at(bounds[k + 2]), less);
            merged.push_back(bounds[k + 2]);
        }
        if (k + 1 < bounds.size())
            merged.push_back(bounds.back()); // an odd run out waits for the next round
        bounds = std::move(merged);
    }
}

int TSortedListModel::AddBatch(QStringList texts, bool skipExisting)
{
    TTextBatch batch;
    batch.refs.reserve(static_cast<size_t>(texts.size()));
    for (const QString &text : std::as_const(texts))
        batch.Append(text);
    texts = QStringList();
    return AddBatch(std::move(batch), skipExisting);
}

int TSortedListModel::AddBatch(TTextBatch texts, bool skipExisting)
{
    if (texts.refs.empty())
        return 0;
    sortBatch(texts);
    std::vector<TRef> &batch = texts.refs;
    if (skipExisting) {
        // The sort is stable, so of equal texts the first given is the one kept; with a sameness test, the first of
        // each group of equal texts that it takes as the same.
        size_t kept = 0;
        size_t run = 0; // where the kept texts equal to the current one begin
        for (size_t i = 0; i < batch.size(); ++i) {
            if (kept > 0 && compare(texts.store, batch[kept - 1], texts.store, batch[i]) != 0)
                run = kept;
            bool duplicate = false;
            for (size_t k = run; k < kept && !duplicate; ++k)
                duplicate = same(texts.store, batch[k], texts.store, batch[i]);
            if (!duplicate)
                batch[kept++] = batch[i];
        }
        batch.resize(kept);
    }

    compact();
    // The place of each text among the entries listed now: before the first entry that is not smaller (a text
    // equal to that entry is then a duplicate), or after any equal entries when duplicates are allowed.
    std::vector<size_t> places;
    places.reserve(batch.size());
    size_t kept = 0;
    size_t from = 0;
    qsizetype keptUnits = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        const TRef text = batch[i];
        const size_t place
            = skipExisting ? lowerBoundFrom(from, texts.store, text) : upperBoundFrom(from, texts.store, text);
        from = place;
        if (skipExisting) {
            bool duplicate = false;
            for (size_t at = place;
                 !duplicate && at < m_entries.size() && compare(m_store, m_entries[at], texts.store, text) == 0; ++at)
                duplicate = same(m_store, m_entries[at], texts.store, text);
            if (duplicate)
                continue;
        }
        batch[kept++] = text;
        places.push_back(place);
        keptUnits += text.length;
    }
    batch.resize(kept);
    if (kept == 0)
        return 0;

    // The texts move into the list's own store: when most of the batch is kept, its blocks are taken over whole
    // (the few left out become released room); otherwise the texts kept are copied and the batch goes.
    if (keptUnits * 2 >= texts.store.StoredUnits()) {
        const qsizetype droppedUnits = texts.store.StoredUnits() - keptUnits;
        const TTextStore::TBase base = m_store.Adopt(std::move(texts.store), droppedUnits);
        for (TRef &text : batch)
            text = TTextStore::Adopted(text, base);
    } else {
        for (TRef &text : batch)
            text = m_store.Append(texts.store, text);
        texts.store.Clear();
    }

    size_t groups = 1;
    for (size_t i = 1; i < kept; ++i)
        groups += places[i] != places[i - 1] ? 1 : 0;

    if (groups <= maxSeparatePlaces) {
        m_entries.reserve(m_entries.size() + kept);
        size_t shift = 0;
        for (size_t i = 0; i < kept;) {
            size_t j = i + 1;
            while (j < kept && places[j] == places[i])
                ++j;
            const size_t row = places[i] + shift;
            beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row + (j - i) - 1));
            m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(row),
                batch.begin() + static_cast<std::ptrdiff_t>(i), batch.begin() + static_cast<std::ptrdiff_t>(j));
            endInsertRows();
            shift += j - i;
            i = j;
        }
        return static_cast<int>(kept);
    }

    std::vector<TRef> merged;
    merged.reserve(m_entries.size() + kept);
    size_t old = 0;
    for (size_t k = 0; k < kept; ++k) {
        while (old < places[k])
            merged.push_back(m_entries[old++]);
        merged.push_back(batch[k]);
    }
    merged.insert(merged.end(), m_entries.begin() + static_cast<std::ptrdiff_t>(old), m_entries.end());
    beginResetModel();
    m_entries = std::move(merged);
    endResetModel();
    return static_cast<int>(kept);
}

void TSortedListModel::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    beginRemoveRows(QModelIndex(), index, index);
    m_store.Release(at(index));
    if (index == 0)
        ++m_first; // the print run takes the top entry every time: leave the hole for a later compaction
    else
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(m_first + static_cast<size_t>(index)));
    endRemoveRows();
    if (m_first > 4096 && m_first * 2 > m_entries.size())
        compact();
    compactStore();
}

int TSortedListModel::DeleteRows(QList<int> rows)
{
    const int count = Count();
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [count](int row) { return row < 0 || row >= count; }), rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return 0;
    compact();
    for (const int row : std::as_const(rows))
        m_store.Release(m_entries[static_cast<size_t>(row)]);

    // Runs of neighbouring rows, each removed in one step.
    QList<std::pair<int, int>> runs;
    for (const int row : std::as_const(rows)) {
        if (!runs.isEmpty() && runs.last().second + 1 == row)
            runs.last().second = row;
        else
            runs.append({ row, row });
    }

    if (static_cast<size_t>(runs.size()) <= maxSeparatePlaces) {
        // From the last to the first, so the rows still to remove keep their numbers.
        for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
            beginRemoveRows(QModelIndex(), run->first, run->second);
            m_entries.erase(m_entries.begin() + run->first, m_entries.begin() + run->second + 1);
            endRemoveRows();
        }
    } else {
        std::vector<TRef> kept;
        kept.reserve(m_entries.size() - static_cast<size_t>(rows.size()));
        auto removed = rows.cbegin();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (removed != rows.cend() && static_cast<size_t>(*removed) == i)
                ++removed;
            else
                kept.push_back(m_entries[i]);
        }
        beginResetModel();
        m_entries = std::move(kept);
        endResetModel();
    }
    compactStore();
    return static_cast<int>(rows.size());
}

void TSortedListModel::Clear()
{
    beginResetModel();
    m_entries = {};
    m_store.Clear();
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

// The room of removed texts is taken back once it is most of the store, so a long print run that empties the
// list a package at a time frees its memory as it goes, at a cost spread thin over the removals.
void TSortedListModel::compactStore()
{
    if (m_store.WorthCompacting())
        m_store.Compact(m_entries.begin() + static_cast<std::ptrdiff_t>(m_first), m_entries.end());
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
