/*
 * Decides whether a scan request starts at once or is merged into the single waiting one, which
 * takePending() hands over and clears; a separate timer handle covers the delayed scan.
 */
#include "ScanScheduler.h"

#include "CodePoints.h"

std::optional<ScanRequest> ScanScheduler::request(const QStringList &folders, const ScanTrigger &trigger,
                                                  bool automatic, bool passRunning)
{
    const QStringList sorted = CodePoints::sortedUnique(folders);
    if (!passRunning)
        return ScanRequest{sorted, trigger, automatic};

    ScanRequest merged;
    if (!automatic) {
        merged.automatic = false;
        merged.folders = (m_pending ? m_pending->folders : QStringList()) + sorted;
    } else if (m_pending) {
        // A waiting manual request stays manual when an automatic one joins it.
        merged.automatic = m_pending->automatic;
        merged.folders = m_pending->folders + sorted;
    } else {
        merged.automatic = true;
        merged.folders = sorted;
    }
    merged.folders = CodePoints::sortedUnique(merged.folders);
    // The caller's trigger is not carried over: a merged request is Watch or Manual by its flag
    // alone.
    merged.trigger = merged.automatic ? ScanTrigger::Watch : ScanTrigger::Manual;
    m_pending = merged;
    return std::nullopt;
}

std::optional<ScanRequest> ScanScheduler::takePending()
{
    return std::exchange(m_pending, std::nullopt);
}

void ScanScheduler::delay(Clock &clock, int delayMs, std::function<void()> due)
{
    // Replacing the handle cancels the delayed scan asked for earlier.
    m_delayed = clock.startTimer(delayMs, std::move(due));
}
