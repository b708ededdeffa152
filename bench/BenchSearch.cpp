#include "BenchCommand.h"

#include "Resources.h"
#include "SearchIndex.h"
#include "SoundFilter.h"
#include "StateCoding.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <ctime>
#include <cstdio>

namespace {

// One search over the whole library with the index the window keeps (made once, timed apart):
// a query typed at once, with no earlier answer to narrow.
const BenchCommand search("search", "FILE QUERY", [](const QStringList &args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: quorl-bench search FILE QUERY\n");
        return 2;
    }
    QFile file(args.at(0));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(0)));
        return 1;
    }
    QString error;
    const std::optional<AudioState> state = decodeState(file.readAll(), &error);
    if (!state) {
        std::fprintf(stderr, "not a library: %s\n", qPrintable(error));
        return 1;
    }
    // The category search words come from the shipped catalog, as in the window.
    QHash<QString, QString> terms;
    if (const auto catalog = loadCatalog(catalogPath(), &error)) {
        for (const Category &category : catalog->categories)
            terms.insert(category.name, category.terms);
    }

    QElapsedTimer indexing;
    indexing.start();
    const SearchIndex index(state->items, terms);
    const double indexSeconds = indexing.nsecsElapsed() / 1e9;

    SoundFilter::Input input;
    input.query = args.at(1);
    auto cpuNow = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + now.tv_nsec / 1e9;
    };
    SearchIndex::Scratch scratch;
    QList<double> times;
    QList<double> cpu;
    qsizetype matches = 0;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer timer;
        const double cpuStart = cpuNow();
        timer.start();
        const QList<int> kept = index.filter(input, {}, scratch);
        times.append(timer.nsecsElapsed() / 1e9);
        cpu.append(cpuNow() - cpuStart);
        matches = kept.size();
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    // The processor time shows the cost apart from other work on a busy machine.
    std::printf("items=%lld matches=%lld index_seconds=%.6f fastest=%.6f slowest=%.6f cpu_median=%.6f\n",
                static_cast<long long>(state->items.size()), static_cast<long long>(matches), indexSeconds,
                times.first(), times.last(), cpu.at(cpu.size() / 2));
    printSeconds(times.at(times.size() / 2));
    return 0;
});

} // namespace
