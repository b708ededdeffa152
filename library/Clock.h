#pragma once

#include <functional>
#include <memory>

// The delays of the store and the Downloads watch: the watch's batch latency, the debounced watch
// scan and its retry. The program runs on SystemClock; tests move a ManualClock by hand, so that
// a delay is stepped over instead of waited for. Main thread only.
class Clock {
public:
    // A delay that is running. Dropping the handle cancels it; a fired delay never fires again.
    // The callback may drop its own handle.
    class Timer {
    public:
        virtual ~Timer() = default;
        // Started and neither fired nor cancelled.
        virtual bool active() const = 0;
    };

    virtual ~Clock() = default;

    // Calls `callback` on the main thread once `delayMs` milliseconds have passed.
    virtual std::unique_ptr<Timer> startTimer(int delayMs, std::function<void()> callback) = 0;

    // The process's SystemClock.
    static Clock &system();
};
