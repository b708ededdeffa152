#pragma once

#include "JobPool.h"
#include "SoundOrder.h"

#include <QList>
#include <QObject>
#include <optional>

class BrowserState;
class QHeaderView;

// The result list's order. A click on a column title sorts by that column, a second click on it
// reverses the order, a third returns to library order (the default); the title shows an arrow
// while its column sorts. The order is made once per choice for the library's whole list, and
// every answer of the search is put into it (arrange), so queries and filters work as they always
// do. A large library's order is made on a worker: until it is ready the list keeps the order
// it has, then orderChanged() asks for the list anew. The chosen column and direction are the
// browser state's; this owns the header's sort indicator. Main thread only.
class SortController : public QObject {
    Q_OBJECT

public:
    SortController(QHeaderView *header, BrowserState &state, QObject *parent = nullptr);

    // The user clicked the title of a column of the results model.
    void columnClicked(int column);
    // The column and direction chosen, or nothing for library order.
    const std::optional<SortKey> &key() const;

    // `rows`, ascending positions in `items`, in the chosen order. When that order is not yet
    // made for `items`, it is made now (a small library) or on a worker, and the rows come back
    // in library order meanwhile.
    QList<int> arrange(const QList<Sound> &items, const QList<int> &rows);
    // `equal` is a new list holding the same items as the one ordered: the order carries over.
    void adopt(const QList<Sound> &equal);
    // Whether an order is being made on a worker.
    bool ordering() const { return m_ordering; }

    // Up to this many sounds the order is made at once (about 20 ms for 10,000 names).
    static constexpr qsizetype largestOrderedAtOnce = 10000;

signals:
    // The chosen order changed or became ready: the list is to be listed anew.
    void orderChanged();

private:
    // The state's key changed: the order is made anew.
    void keyChanged(const std::optional<SortKey> &key);
    void showIndicator();
    void orderOnWorker(const QList<Sound> &items);
    // The worker's order for the request numbered `request` has come back.
    void orderMade(SoundOrder made, quint64 request);

    QHeaderView *m_header;
    BrowserState &m_state;
    std::optional<SortKey> m_key;   // the state's, as the order was last made for
    SoundOrder m_order;          // for m_key, once made
    bool m_ordered = false;      // m_order is the order for m_key
    bool m_ordering = false;     // an order is being made on the worker
    quint64 m_orderingRequest = 0;
    QList<Sound> m_orderingItems;   // what the worker orders, and by which key
    SortKey m_orderingKey;
    // Last: destroyed first, so an order being made is finished and dropped before the rest goes.
    JobPool m_worker{1};
};
