/*
 * Runs a callback once after a delay by wrapping a single-shot QTimer in a handle the caller owns;
 * destroying the handle destroys the timer, so a callback still waiting is cancelled.
 */
#include "SystemClock.h"

#include <QTimer>

namespace {

class QtTimer final : public Clock::Timer {
public:
    QtTimer(int delayMs, std::function<void()> callback) : m_callback(std::move(callback))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // The callback may drop this handle: take it out first and touch nothing afterwards.
            const std::function<void()> callback = std::move(m_callback);
            // A moved-from std::function is left in an unspecified state, so it is emptied
            // explicitly.
            m_callback = nullptr;
            if (callback)
                callback();
        });
        m_timer.start(delayMs);
    }

    bool active() const override { return m_timer.isActive(); }

private:
    std::function<void()> m_callback;
    QTimer m_timer;
};

} // namespace

std::unique_ptr<Clock::Timer> SystemClock::startTimer(int delayMs, std::function<void()> callback)
{
    return std::make_unique<QtTimer>(delayMs, std::move(callback));
}
