/*
 * Turns header clicks into a sort key in the browser state and puts the search's rows into that
 * order. A click changes only the state; keyChanged() then drops the old order and emits
 * orderChanged(), whose listener lists anew through arrange(). A small list is ordered there and
 * then, a large one on the worker, and orderMade() emits orderChanged() once more when that is
 * ready.
 */
#include "SortController.h"

#include "BrowserState.h"
#include "ResultsModel.h"

#include <QHeaderView>
#include <memory>
#include <utility>

namespace {
// The results model's columns that sort, and what they sort by; the star column does not.
constexpr std::pair<int, SortColumn> sortedColumns[]{{ResultsModel::name, SortColumn::name},
                                                     {ResultsModel::category, SortColumn::category},
                                                     {ResultsModel::source, SortColumn::source},
                                                     {ResultsModel::duration, SortColumn::duration},
                                                     {ResultsModel::location, SortColumn::folder}};

std::optional<SortColumn> sortColumnOf(int column)
{
    for (const auto &[model, sorted] : sortedColumns) {
        if (model == column)
            return sorted;
    }
    return std::nullopt;
}

int modelColumnOf(SortColumn column)
{
    for (const auto &[model, sorted] : sortedColumns) {
        if (sorted == column)
            return model;
    }
    return -1;
}
} // namespace

SortController::SortController(QHeaderView *header, BrowserState &state, QObject *parent)
    : QObject(parent), m_header(header), m_state(state), m_key(state.sortKey())
{
    connect(m_header, &QHeaderView::sectionClicked, this, &SortController::columnClicked);
    connect(&m_state, &BrowserState::sortKeyChanged, this, &SortController::keyChanged);
}

const std::optional<SortKey> &SortController::key() const
{
    return m_state.sortKey();
}

void SortController::orderMade(SoundOrder made, quint64 request)
{
    // Only the latest order asked of the worker counts; the list may have been adopted
    // meanwhile.
    if (request != m_orderingRequest)
        return;
    // Cleared before the key is compared, so ordering() does not stay true when the order is
    // dropped.
    m_ordering = false;
    // Taking the list out also lets go of the copy held for the worker, whether or not the order
    // is used.
    const QList<Sound> ordered = std::exchange(m_orderingItems, {});
    // An order for a key no longer chosen is dropped.
    if (!m_key || *m_key != m_orderingKey)
        return;
    m_order = std::move(made);
    // adopt() may have put an equal list in place of the one the worker read. Moving the order
    // onto it lets the next arrange() recognise the list.
    m_order.adopt(ordered);
    m_ordered = true;
    // Emitted last: the listener calls arrange() at once and must find the order in place.
    emit orderChanged();
}

void SortController::columnClicked(int column)
{
    const std::optional<SortColumn> clicked = sortColumnOf(column);
    if (!clicked)
        return;
    // Ascending, descending, then library order again.
    std::optional<SortKey> next = m_state.sortKey();
    // Another column starts ascending whatever the old direction: duration clicked while name is
    // descending gives duration ascending.
    if (!next || next->column != *clicked)
        next = SortKey{*clicked, false};
    else if (!next->descending)
        next->descending = true;
    else
        next.reset();
    m_state.setSortKey(next);
}

void SortController::keyChanged(const std::optional<SortKey> &key)
{
    m_key = key;
    // arrange() checks the list but not the key, so an order left from the old key would be taken
    // for the new one.
    m_order = {};
    m_ordered = false;
    showIndicator();
    emit orderChanged();
}

void SortController::showIndicator()
{
    QHeaderView *header = m_header;
    if (m_key) {
        header->setSortIndicator(modelColumnOf(m_key->column), m_key->descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        header->setSortIndicatorShown(true);
    } else {
        header->setSortIndicatorShown(false);
    }
    header->viewport()->update();
}

QList<int> SortController::arrange(const QList<Sound> &items, const QList<int> &rows)
{
    if (!m_key)
        return rows;
    if (m_ordered && m_order.isFor(items))
        return m_order.arrange(rows);
    // 10,000 sounds are still ordered here; 10,001 go to the worker.
    if (items.size() <= largestOrderedAtOnce) {
        m_order = SoundOrder(items, *m_key);
        m_ordered = true;
        return m_order.arrange(rows);
    }
    orderOnWorker(items);
    return rows;
}

void SortController::adopt(const QList<Sound> &equal)
{
    m_order.adopt(equal);
    if (m_ordering && m_orderingItems.size() == equal.size())
        m_orderingItems = equal;
}

void SortController::orderOnWorker(const QList<Sound> &items)
{
    // Each keystroke in the search may ask again while the worker is busy. The same shared list
    // and key need no second job; isSharedWith() compares the storage, not the sounds.
    if (m_ordering && items.isSharedWith(m_orderingItems) && m_orderingKey == *m_key)
        return;
    m_ordering = true;
    m_orderingItems = items;
    m_orderingKey = *m_key;
    // A newer request raises the number, so an earlier job's result no longer matches in
    // orderMade().
    const quint64 request = ++m_orderingRequest;
    // The worker reads its own shared copy of the list; the list is never written while shared.
    m_worker.run([items, key = m_orderingKey](const JobPool::StopFlag &) { return SoundOrder(items, key); },
                 [this, request](SoundOrder made) { orderMade(std::move(made), request); });
}
