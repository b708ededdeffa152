#pragma once

#include "Sound.h"

#include <QList>
#include <vector>

// What the result list can be sorted by: a column of the list.
enum class SortColumn {
    name,       // natural order: "Jump2" before "Jump10", case ignored
    category,   // the same order
    source,     // the same order
    duration,   // numerically; unknown lengths last
    folder,     // the relative folder in natural order; unknown folders last
};

struct SortKey {
    SortColumn column = SortColumn::name;
    bool descending = false;
    bool operator==(const SortKey &) const = default;
};

// An order of the library's list, made once per choice of column and direction: the positions of
// the items in that order, and the rank of each position. Texts compare through sort keys made
// once per item (QCollator, numeric mode, case ignored), so sorting costs no collation per
// comparison. The sort is stable: items that compare equal keep their library order, in either
// direction, and unknown values stay last in either direction.
//
// The search answers positions in library order; arrange() puts such an answer into this order,
// so the query and the filters work as they always do and the order is laid over them.
class SoundOrder {
public:
    // Library order.
    SoundOrder() = default;
    SoundOrder(const QList<Sound> &items, SortKey key);

    // The list the order was made for (a shared copy).
    const QList<Sound> &items() const { return m_items; }
    // Whether it is the order for this list (the same shared list).
    bool isFor(const QList<Sound> &items) const { return items.isSharedWith(m_items); }
    // `equal` is a new list holding the same items: the order is for it from now on.
    void adopt(const QList<Sound> &equal)
    {
        if (equal.size() == m_items.size())
            m_items = equal;
    }
    // Positions in items(), in this order.
    const std::vector<int> &positions() const { return m_positions; }

    // `rows`, ascending positions in items(), in this order.
    QList<int> arrange(const QList<int> &rows) const;

private:
    QList<Sound> m_items;
    std::vector<int> m_positions;
    std::vector<int> m_rank;   // by position: where it stands in m_positions
};
