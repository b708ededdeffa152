/*
 * Keeps closed sinks in a list, each with a due time, and deletes them from one single-shot timer.
 * retire() adds a sink and arms the timer, its timeout sweeps, and the sweep arms it again for
 * what is left.
 */
#include "RetiredSinks.h"

#include "NullOutput.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

RetiredSinks::RetiredSinks(Clock c, QObject *parent)
    : QObject(parent), clock(c ? std::move(c) : NullOutput::steadyClock())
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &RetiredSinks::sweep);
}

RetiredSinks::~RetiredSinks()
{
    // Taken out first: a sink's destructor runs the event loop.
    std::vector<Held> rest;
    rest.swap(sinks);
    for (const Held &held : rest)
        delete held.sink;
}

RetiredSinks &RetiredSinks::shared()
{
    static QPointer<RetiredSinks> holder;
    if (!holder)
        holder = new RetiredSinks({}, QCoreApplication::instance());
    return *holder;
}

void RetiredSinks::retire(QObject *sink, int delayMs)
{
    if (!sink)
        return;
    sinks.push_back({sink, clock() + qint64(std::max(delayMs, 0)) * 1000000});
    arm();
}

void RetiredSinks::sweep()
{
    const qint64 now = clock();
    // Due sinks leave the list before the first is deleted: a destructor that runs the event loop
    // can re-enter retire() or sweep() and change the vector.
    std::vector<QObject *> due;
    auto kept = std::partition(sinks.begin(), sinks.end(), [now](const Held &held) { return held.dueNs > now; });
    for (auto it = kept; it != sinks.end(); ++it)
        due.push_back(it->sink);
    sinks.erase(kept, sinks.end());
    for (QObject *sink : due)
        delete sink;
    arm();
}

void RetiredSinks::arm()
{
    if (sinks.empty()) {
        timer->stop();
        return;
    }
    qint64 first = sinks.front().dueNs;
    for (const Held &held : sinks)
        first = std::min(first, held.dueNs);
    // Rounded up so that the timer does not fire early: 1.2 ms left waits 2 ms, a time already
    // past 0.
    const qint64 waitMs = std::max<qint64>((first - clock() + 999999) / 1000000, 0);
    timer->start(int(std::min<qint64>(waitMs, 60000)));
}
