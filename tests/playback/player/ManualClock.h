#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

// A clock the test moves by hand; a player's silent output follows it.
struct ManualClock {
    static constexpr qint64 kSecond = 1000000000;

    std::shared_ptr<std::atomic<qint64>> now = std::make_shared<std::atomic<qint64>>(kSecond);
    std::function<qint64()> function() const
    {
        auto n = now;
        return [n] { return n->load(); };
    }
    void advance(double seconds) { now->fetch_add(qint64(seconds * kSecond)); }
    void advanceNanoseconds(qint64 ns) { now->fetch_add(ns); }
};
