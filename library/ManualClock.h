#pragma once

#include "Clock.h"

#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

// A clock for tests: time stands still until advance() moves it, and the delays that fall due on
// the way fire then, in order. Timers and the clock may go away in either order.
class ManualClock final : public Clock {
public:
    ManualClock();
    ~ManualClock() override;

    std::unique_ptr<Timer> startTimer(int delayMs, std::function<void()> callback) override;

    // Moves time on by `ms`, firing every delay that falls due by then, earliest first (those due
    // together in the order they were started). Delays started by a callback fire too when they
    // fall due within the same step.
    void advance(qint64 ms);
    // Moves time on to the next delay and fires it, with any due at the same moment. False when none waits.
    bool advanceToNext();

    // Milliseconds moved on since construction.
    qint64 elapsed() const;
    // How many delays are waiting.
    int pending() const;
    // Milliseconds until the next delay falls due.
    std::optional<qint64> nextDue() const;

private:
    struct Shared;
    class ManualTimer;
    std::shared_ptr<Shared> m_shared;
};
