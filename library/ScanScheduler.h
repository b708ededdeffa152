#pragma once

#include "Clock.h"
#include "ScanRequest.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Which scan runs next. One pass runs at a time; at most one request waits behind it, everything
// asked for meanwhile merged into it: a manual request makes the waiting one manual, automatic
// requests add their folders to whatever waits. Also the delayed watch scan, while one is due.
// Main thread only; it decides, the library runs the passes.
class ScanScheduler {
public:
    // A request for `folders`: returned when it is to start now (no pass runs), merged into the
    // waiting request otherwise.
    std::optional<ScanRequest> request(const QStringList &folders, const ScanTrigger &trigger, bool automatic,
                                       bool passRunning);
    // The request waiting behind the running pass.
    const std::optional<ScanRequest> &pending() const { return m_pending; }
    // Takes the waiting request, when the running pass is over.
    std::optional<ScanRequest> takePending();

    // Calls `due` once `delayMs` have passed on `clock`, cancelling the delayed scan asked for
    // earlier. The handle belongs to the scheduler, so a delayed scan never outlives its owner.
    void delay(Clock &clock, int delayMs, std::function<void()> due);
    void cancelDelayed() { m_delayed.reset(); }

private:
    std::optional<ScanRequest> m_pending;
    std::unique_ptr<Clock::Timer> m_delayed;
};
