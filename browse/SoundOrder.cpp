#include "SoundOrder.h"

#include <QCollator>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

constexpr int unknownRank = std::numeric_limits<int>::max();

// The text a column sorts by; nothing for a value the sound does not know.
const QString *sortedText(const Sound &sound, SortColumn column)
{
    switch (column) {
    case SortColumn::name:
        return &sound.name;
    case SortColumn::category:
        return &sound.category;
    case SortColumn::source:
        return &sound.source;
    case SortColumn::folder:
        return sound.facts.folder ? &*sound.facts.folder : nullptr;
    case SortColumn::duration:
        break;
    }
    return nullptr;
}

// The user's locale; without one (the C locale, which Qt compares by code points, numbers and
// case included) the interface's own, Chinese.
QLocale collationLocale()
{
    const QLocale system;
    return system.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : system;
}

// Each item's rank among the texts of a column in natural order; texts the collator finds equal
// ("jump" and "Jump") share a rank, so they count as ties. A text gets one collation key for all
// the items that share its string, as the store shares sources, categories and folders; texts
// that are not shared (names) get one each, which costs less than looking them up (1,000,000
// names: 3.4 s in a hash of texts).
std::vector<int> textRanks(const QList<Sound> &items, SortColumn column)
{
    std::vector<int> distinctOf(std::size_t(items.size()), -1);
    QList<QString> texts;
    constexpr std::size_t mostStrings = 1 << 16;
    std::unordered_map<const QChar *, int> byString;   // where a string's text lies, by its first unit
    const QChar *last = nullptr;
    qsizetype lastSize = -1;
    int lastNumber = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString *text = sortedText(items.at(i), column);
        if (!text)
            continue;
        if (text->constData() != last || text->size() != lastSize) {
            const auto found = byString.find(text->constData());
            if (found != byString.end() && texts.at(found->second).size() == text->size()) {
                lastNumber = found->second;
            } else {
                lastNumber = int(texts.size());
                texts.append(*text);
                if (byString.size() < mostStrings)
                    byString.insert_or_assign(text->constData(), lastNumber);
            }
            last = text->constData();
            lastSize = text->size();
        }
        distinctOf[std::size_t(i)] = lastNumber;
    }
    byString.clear();

    // The texts' collation keys, each half made and sorted on a thread of its own (a key takes
    // about a microsecond, and comparing keys that lie apart in memory as long), then merged.
    std::vector<std::optional<QCollatorSortKey>> keys(std::size_t(texts.size()));
    std::vector<int> byKey(keys.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    const auto before = [&keys](int a, int b) { return keys[std::size_t(a)]->compare(*keys[std::size_t(b)]) < 0; };
    const auto sortPart = [&](std::size_t begin, std::size_t end) {
        QCollator collator(collationLocale());
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (std::size_t i = begin; i < end; ++i)
            keys[i].emplace(collator.sortKey(texts.at(qsizetype(i))));
        std::sort(byKey.begin() + std::ptrdiff_t(begin), byKey.begin() + std::ptrdiff_t(end), before);
    };
    constexpr std::size_t smallestSplit = 20000;
    const std::size_t half = keys.size() >= smallestSplit ? keys.size() / 2 : keys.size();
    std::optional<std::thread> other;
    if (half < keys.size()) {
        try {
            other.emplace(sortPart, half, keys.size());
        } catch (const std::system_error &) {
            // No thread to be had: this one sorts both halves.
        }
    }
    sortPart(0, half);
    if (other)
        other->join();
    else if (half < keys.size())
        sortPart(half, keys.size());
    std::inplace_merge(byKey.begin(), byKey.begin() + std::ptrdiff_t(half), byKey.end(), before);
    std::vector<int> rankOfText(keys.size());
    int rank = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keys[std::size_t(byKey[i - 1])]->compare(*keys[std::size_t(byKey[i])]) != 0)
            ++rank;
        rankOfText[std::size_t(byKey[i])] = rank;
    }

    std::vector<int> ranks(distinctOf.size());
    for (std::size_t i = 0; i < distinctOf.size(); ++i)
        ranks[i] = distinctOf[i] < 0 ? unknownRank : rankOfText[std::size_t(distinctOf[i])];
    return ranks;
}

// Positions in the order of `values` (ascending or descending), unknown ones last, ties in
// library order.
template <typename Value, typename Known>
std::vector<int> orderBy(const std::vector<Value> &values, bool descending, Known known)
{
    std::vector<int> positions(values.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(), [&](int a, int b) {
        const Value &x = values[std::size_t(a)];
        const Value &y = values[std::size_t(b)];
        if (known(x) != known(y))
            return known(x);
        return descending ? y < x : x < y;
    });
    return positions;
}

} // namespace

SoundOrder::SoundOrder(const QList<Sound> &items, SortKey key) : m_items(items)
{
    if (key.column == SortColumn::duration) {
        std::vector<double> seconds;
        seconds.reserve(std::size_t(items.size()));
        for (const Sound &sound : items)
            seconds.push_back(sound.facts.duration.value_or(std::numeric_limits<double>::quiet_NaN()));
        m_positions = orderBy(seconds, key.descending, [](double value) { return !std::isnan(value); });
    } else {
        m_positions = orderBy(textRanks(items, key.column), key.descending, [](int rank) { return rank != unknownRank; });
    }
    m_rank.resize(m_positions.size());
    for (std::size_t i = 0; i < m_positions.size(); ++i)
        m_rank[std::size_t(m_positions[i])] = int(i);
}

QList<int> SoundOrder::arrange(const QList<int> &rows) const
{
    if (m_positions.empty())
        return rows;
    QList<int> arranged;
    arranged.reserve(rows.size());
    const std::size_t count = m_positions.size();
    if (std::size_t(rows.size()) * 16 >= count) {
        // Many rows: one walk over the whole order, keeping the marked ones.
        std::vector<uint8_t> kept(count, 0);
        for (int row : rows)
            kept[std::size_t(row)] = 1;
        for (int position : m_positions) {
            if (kept[std::size_t(position)])
                arranged.append(position);
        }
        return arranged;
    }
    arranged = rows;
    std::sort(arranged.begin(), arranged.end(),
              [this](int a, int b) { return m_rank[std::size_t(a)] < m_rank[std::size_t(b)]; });
    return arranged;
}
