// Store benchmark: how long the main thread is held while ten scan passes end one after another and
// their states are written. The machine may be shared: the ten changes are made in three rounds,
// and the figure is the round with the shortest longest stall (a stall that the program causes
// comes back in every round; one that another process causes does not).
#include "AudioLibrary.h"
#include "BenchCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int passes = 10;
constexpr int rounds = 3;
// Passes handed over but not yet written: each pass ends while the one before is being written.
constexpr int aheadOfTheWriter = 2;

// The calling thread's time on a core and time spent waiting for one, as the scheduler counts them.
struct SchedulerTimes {
    qint64 running = 0;
    qint64 waiting = 0;
};

SchedulerTimes schedulerTimes()
{
    SchedulerTimes times;
    if (std::FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long running = 0, waiting = 0;
        if (std::fscanf(file, "%lld %lld", &running, &waiting) == 2)
            times = {running, waiting};
        std::fclose(file);
    }
    return times;
}

// What a pass that found one new file hands back: every item and record it started from, plus the
// new one, in new containers, as the scanner builds them off the main thread.
PassResult passFindingOneFile(const AudioState &before, int pass)
{
    const QString path = QStringLiteral("/home/设计师/音效库/新到/脚步_%1.wav").arg(pass);
    PassResult result;
    result.request = ScanRequest{before.settings.folders, ScanTrigger::Manual, false};
    result.output.items = before.items;
    result.output.items.append(Sound{QStringLiteral("SAVE-STALL-%1").arg(pass), QStringLiteral("脚步_%1").arg(pass), path,
                                     QStringLiteral("音效库"), QStringLiteral("拟音与动作"), {QStringLiteral("脚步")}, {}});
    result.output.records = before.records;
    ScanRecord record;
    record.stamp = FileStamp{480000 + pass, 760000000.5 + pass, std::nullopt, {}};
    record.digest = QStringLiteral("%1").arg(pass, 64, 16, QLatin1Char('0'));
    record.revision = before.settings.revision;
    record.baseCategory = QStringLiteral("拟音与动作");
    result.output.records.insert(path, record);
    ScanReport &report = result.output.report;
    report.started = 760000000.0 + pass * 60;
    report.finished = report.started + 1.5;
    report.trigger = QStringLiteral("手动扫描");
    report.folders = before.settings.folders;
    report.scanned = before.items.size() + 1;
    report.unchanged = before.items.size();
    report.add(path, QStringLiteral("已收录"), QStringLiteral("拟音与动作"), false);
    result.itemsBefore = before.items;
    result.itemsAsBefore = false;
    return result;
}

// What the main thread went through while the changes of one round were made.
struct RoundFigures {
    qint64 longestGap = 0;
    // Of the longest gap, the time the thread only waited for a core.
    qint64 longestGapWaiting = 0;
    // The longest gap less that wait: the longest stall the program caused.
    qint64 longestStall = 0;
    qint64 longestStallAt = 0;
    // The longest time the thread ran between two ticks.
    qint64 longestBusy = 0;
    qint64 longestFinishPass = 0;
    qint64 allWritten = 0;
};

// Ten passes end one after another, each while the one before is being written, as a scan would end
// them; returns once every change is written.
RoundFigures makeChanges(AudioLibrary &library, int round)
{
    QElapsedTimer clock;
    clock.start();
    RoundFigures figures;

    // A timer due every millisecond on the main thread: the longest gap between two of its ticks is
    // the longest time the main thread was held. On a shared machine part of a gap may be time the
    // thread only waited for a core, which no work of ours caused: the scheduler counts that wait.
    qint64 lastTick = 0;
    SchedulerTimes lastTimes = schedulerTimes();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const SchedulerTimes times = schedulerTimes();
        const qint64 gap = now - lastTick;
        const qint64 waiting = times.waiting - lastTimes.waiting;
        if (gap > figures.longestGap) {
            figures.longestGap = gap;
            figures.longestGapWaiting = waiting;
        }
        if (gap - waiting > figures.longestStall) {
            figures.longestStall = gap - waiting;
            figures.longestStallAt = now;
        }
        figures.longestBusy = std::max(figures.longestBusy, times.running - lastTimes.running);
        lastTick = now;
        lastTimes = times;
    });

    QList<qint64> handedOver(passes), inFinishPass(passes), written(passes);
    int reported = 0;
    QEventLoop loop;
    QSemaphore room(aheadOfTheWriter);
    QObject::connect(&library, &AudioLibrary::statusChanged, &library, [&] {
        // The end of a pass reports once its state is written.
        written[reported] = clock.nsecsElapsed();
        room.release();
        if (++reported == passes)
            loop.quit();
    });

    // The passes' own thread, like the scanner's: builds each output from the last and hands it to
    // the main thread by a queued call, where the pass ends.
    QThreadPool scanner;
    scanner.setMaxThreadCount(1);
    QObject *mainThread = QCoreApplication::instance();
    scanner.start([&, before = library.state()]() mutable {
        for (int pass = 0; pass < passes; ++pass) {
            room.acquire();
            PassResult result = passFindingOneFile(before, round * passes + pass);
            before.items = result.output.items;
            before.records = result.output.records;
            QMetaObject::invokeMethod(
                mainThread,
                [&, pass, result = std::move(result)] {
                    const qint64 start = clock.nsecsElapsed();
                    handedOver[pass] = start;
                    library.finishPass(result);
                    inFinishPass[pass] = clock.nsecsElapsed() - start;
                },
                Qt::QueuedConnection);
        }
        before = AudioState();
    });

    lastTick = clock.nsecsElapsed();
    ticker.start();
    loop.exec();
    ticker.stop();
    scanner.waitForDone();
    QObject::disconnect(&library, &AudioLibrary::statusChanged, &library, nullptr);

    for (int pass = 0; pass < passes; ++pass) {
        std::printf("round=%d change=%d handed_over_s=%.3f finish_pass_ms=%.3f written_after_s=%.3f\n", round + 1,
                    pass + 1, handedOver[pass] / 1e9, inFinishPass[pass] / 1e6, (written[pass] - handedOver[pass]) / 1e9);
        figures.longestFinishPass = std::max(figures.longestFinishPass, inFinishPass[pass]);
    }
    figures.allWritten = written.last();
    return figures;
}

const BenchCommand saveStall("save-stall", "FILE", [](const QStringList &args) {
    if (args.size() != 1)
        return 2;
    // The changes are written to a scratch copy beside FILE; FILE stays as it is.
    QTemporaryDir scratch(QFileInfo(args.at(0)).absolutePath() + QStringLiteral("/save-stall-XXXXXX"));
    const QString store = scratch.filePath(QStringLiteral("library.json"));
    if (!scratch.isValid() || !QFile::copy(args.at(0), store)) {
        std::fprintf(stderr, "cannot copy %s beside itself\n", qPrintable(args.at(0)));
        return 1;
    }
    AudioLibrary library(Catalog{}, store, QString());
    if (!library.canSave()) {
        std::fprintf(stderr, "%s\n", qPrintable(library.warning().value_or(QString())));
        return 1;
    }

    qint64 shortest = std::numeric_limits<qint64>::max();
    for (int round = 0; round < rounds; ++round) {
        const RoundFigures figures = makeChanges(library, round);
        if (library.warning()) {
            std::fprintf(stderr, "a write failed: %s\n", qPrintable(*library.warning()));
            return 1;
        }
        std::printf("round=%d sounds=%lld all_written_s=%.3f longest_finish_pass_ms=%.3f longest_busy_ms=%.3f "
                    "longest_gap_ms=%.3f its_wait_for_a_core_ms=%.3f longest_stall_ms=%.3f at_s=%.3f\n",
                    round + 1, qlonglong(library.state().items.size()), figures.allWritten / 1e9,
                    figures.longestFinishPass / 1e6, figures.longestBusy / 1e6, figures.longestGap / 1e6,
                    figures.longestGapWaiting / 1e6, figures.longestStall / 1e6, figures.longestStallAt / 1e9);
        shortest = std::min(shortest, figures.longestStall);
    }
    printSeconds(shortest / 1e9);
    return 0;
});

} // namespace
