#pragma once

#include "Clock.h"

// Delays on the event loop: one single-shot QTimer per delay.
class SystemClock final : public Clock {
public:
    std::unique_ptr<Timer> startTimer(int delayMs, std::function<void()> callback) override;
};
