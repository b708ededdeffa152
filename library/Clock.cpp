/*
 * Builds the shared SystemClock on the first call to system().
 */
#include "Clock.h"

#include "SystemClock.h"

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}
