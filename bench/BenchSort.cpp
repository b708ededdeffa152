// Sorting the result list: the order of a library's whole list by one column, as the window makes
// it after a click on a column title (on a worker past SortController::largestOrderedAtOnce
// sounds), and the cost of putting one search answer into it.
#include "BenchCommand.h"

#include "SoundOrder.h"
#include "StateCoding.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <numeric>

namespace {

const BenchCommand sort("sort", "FILE", [](const QStringList &args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorl-bench sort FILE\n");
        return 2;
    }
    QString error;
    int errorNumber = 0;
    const std::optional<AudioState> state = readState(args.at(0), &error, &errorNumber);
    if (!state) {
        std::fprintf(stderr, "not a library: %s\n", qPrintable(error));
        return 1;
    }
    const QList<Sound> &items = state->items;
    QList<int> everyOther;
    for (int i = 0; i < items.size(); i += 2)
        everyOther.append(i);
    QList<int> few;
    for (int i = 0; i < items.size(); i += 997)
        few.append(i);
    double slowest = 0;
    const std::pair<const char *, SortColumn> columns[]{{"name", SortColumn::name},
                                                        {"source", SortColumn::source},
                                                        {"duration", SortColumn::duration},
                                                        {"folder", SortColumn::folder}};
    for (const auto &[title, column] : columns) {
        QElapsedTimer timer;
        timer.start();
        const SoundOrder order(items, SortKey{column, false});
        const double made = timer.nsecsElapsed() / 1e9;
        timer.restart();
        const QList<int> half = order.arrange(everyOther);
        const double arrangedHalf = timer.nsecsElapsed() / 1e9;
        timer.restart();
        const QList<int> some = order.arrange(few);
        const double arrangedFew = timer.nsecsElapsed() / 1e9;
        std::printf("column=%s sounds=%lld order_seconds=%.6f arrange_half_seconds=%.6f arrange_%lld_seconds=%.6f\n",
                    title, qlonglong(items.size()), made, arrangedHalf, qlonglong(some.size()), arrangedFew);
        slowest = std::max(slowest, made);
        Q_UNUSED(half)
    }
    printSeconds(slowest);
    return 0;
});

} // namespace
