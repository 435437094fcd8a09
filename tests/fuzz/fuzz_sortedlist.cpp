// The package list's model against a plain sorted list: a random sequence of single adds, batch adds (of
// strings and of gathered texts, with and without skipping what is listed), finds, deletes, scattered deletes,
// top removals and clears. After every step the model holds exactly the reference's texts, and a list that
// follows only the model's change signals holds them too (views and the queue journal rely on those signals).
#include "FuzzCheck.h"

#include "platform/SortedListModel.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

namespace {

// Texts from a small alphabet, so that equal texts, texts equal but for letter case, and texts the locale
// orders alike but does not call equal come up often; now and then a raw UTF-16 unit, surrogates included.
QString makeText(FuzzedDataProvider &input)
{
    static const QStringList pieces = { QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"),
        QStringLiteral("B"), QStringLiteral("/"), QStringLiteral(" "), QStringLiteral("-"), QStringLiteral("."),
        QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("\u00e9"), QStringLiteral("\u00c9"),
        QStringLiteral("e\u0301"), QStringLiteral("\u00df"), QStringLiteral("ss"), QStringLiteral("SS"),
        QStringLiteral("book.opf"), QStringLiteral("Book.OPF"), QStringLiteral("\u0130"), QStringLiteral("i") };
    QString text;
    const int length = input.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < length; ++i) {
        if (input.ConsumeIntegralInRange<int>(0, 15) == 0)
            text += QChar(input.ConsumeIntegral<char16_t>());
        else
            text += pieces.at(input.ConsumeIntegralInRange<qsizetype>(0, pieces.size() - 1));
    }
    return text;
}

class TReference
{
public:
    explicit TReference(const TSortedListModel &model)
        : m_model(model)
    {
    }
    // Before the first text not smaller / after the last text not greater.
    qsizetype lower(const QString &text) const
    {
        return std::partition_point(
                   m_texts.begin(), m_texts.end(), [&](const QString &e) { return m_model.Compare(e, text) < 0; })
            - m_texts.begin();
    }
    qsizetype upper(const QString &text) const
    {
        return std::partition_point(
                   m_texts.begin(), m_texts.end(), [&](const QString &e) { return m_model.Compare(e, text) <= 0; })
            - m_texts.begin();
    }
    int find(const QString &text) const
    {
        const qsizetype place = lower(text);
        return place < m_texts.size() && m_model.Compare(m_texts.at(place), text) == 0 ? int(place) : -1;
    }
    int add(const QString &text)
    {
        const qsizetype place = upper(text);
        m_texts.insert(place, text);
        return int(place);
    }
    QStringList m_texts;

private:
    const TSortedListModel &m_model;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    TSortedListModel model;
    TReference reference(model);

    // What a view (or the journal) knows of the list, told only by the signals.
    QStringList signalled;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int first, int last) {
        FUZZ_CHECK(first >= 0 && first <= signalled.size() && last >= first);
        for (int row = first; row <= last; ++row)
            signalled.insert(row, model.Item(row));
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int first, int last) {
        FUZZ_CHECK(first >= 0 && last >= first && last < signalled.size());
        signalled.remove(first, last - first + 1);
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { signalled = model.Items(); });

    int steps = 0;
    while (input.remaining_bytes() > 0 && ++steps < 400) {
        switch (input.ConsumeIntegralInRange<int>(0, 8)) {
        case 0: {
            const QString text = makeText(input);
            FUZZ_CHECK(model.Add(text) == reference.add(text));
            break;
        }
        case 1:
        case 2: {
            const bool skipExisting = input.ConsumeBool();
            const bool gathered = input.ConsumeBool();
            QStringList texts;
            const int count = input.ConsumeIntegralInRange<int>(0, 40);
            for (int i = 0; i < count; ++i)
                texts << makeText(input);
            int expected = 0;
            for (const QString &text : std::as_const(texts)) {
                if (skipExisting && reference.find(text) >= 0)
                    continue;
                reference.add(text);
                ++expected;
            }
            int added = 0;
            if (gathered) {
                TTextBatch batch;
                for (const QString &text : std::as_const(texts)) {
                    const qsizetype cut = text.isEmpty() ? 0 : input.ConsumeIntegralInRange<qsizetype>(0, text.size());
                    batch.Append(QStringView(text).first(cut), QStringView(text).sliced(cut));
                }
                added = model.AddBatch(std::move(batch), skipExisting);
            } else {
                added = model.AddBatch(texts, skipExisting);
            }
            FUZZ_CHECK(added == expected);
            break;
        }
        case 3: {
            const QString text = input.ConsumeBool() && !reference.m_texts.isEmpty()
                ? reference.m_texts.at(input.ConsumeIntegralInRange<qsizetype>(0, reference.m_texts.size() - 1))
                      .toUpper()
                : makeText(input);
            FUZZ_CHECK(model.Find(text) == reference.find(text));
            break;
        }
        case 4:
        case 5: { // the print run's removal of the top entry, or any single row (out of range ignored)
            const int row = input.ConsumeBool() ? 0 : input.ConsumeIntegralInRange<int>(-1, model.Count());
            model.Delete(row);
            if (row >= 0 && row < reference.m_texts.size())
                reference.m_texts.removeAt(row);
            break;
        }
        case 6: {
            QList<int> rows;
            const int count = input.ConsumeIntegralInRange<int>(0, 40);
            for (int i = 0; i < count; ++i)
                rows << input.ConsumeIntegralInRange<int>(-2, model.Count() + 1);
            QList<int> valid;
            for (const int row : std::as_const(rows)) {
                if (row >= 0 && row < reference.m_texts.size() && !valid.contains(row))
                    valid << row;
            }
            std::sort(valid.begin(), valid.end(), std::greater<>());
            for (const int row : std::as_const(valid))
                reference.m_texts.removeAt(row);
            FUZZ_CHECK(model.DeleteRows(rows) == valid.size());
            break;
        }
        case 7: { // many top removals in a row, as a run takes package after package
            const int count = input.ConsumeIntegralInRange<int>(0, 64);
            for (int i = 0; i < count; ++i) {
                model.Delete(0);
                if (!reference.m_texts.isEmpty())
                    reference.m_texts.removeFirst();
            }
            break;
        }
        default:
            if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
                model.Clear();
                reference.m_texts.clear();
            }
            break;
        }
        FUZZ_CHECK(model.Count() == reference.m_texts.size());
        FUZZ_CHECK(model.rowCount() == model.Count());
        FUZZ_CHECK(model.Items() == reference.m_texts);
        FUZZ_CHECK(signalled == reference.m_texts);
    }
    // The order itself: each neighbour pair in order.
    for (int i = 1; i < model.Count(); ++i)
        FUZZ_CHECK(model.Compare(model.Item(i - 1), model.Item(i)) <= 0);
    return 0;
}
