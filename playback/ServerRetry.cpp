/*
 * Spaces out attempts: failed() sets the wait and its starting point, mayTry() checks both against
 * the clock, succeeded() clears the wait.
 */
#include "ServerRetry.h"

#include "NullOutput.h"

#include <algorithm>

ServerRetry::ServerRetry(Clock c) : clock(c ? std::move(c) : NullOutput::steadyClock()) {}

ServerRetry &ServerRetry::shared()
{
    static ServerRetry retry;
    return retry;
}

bool ServerRetry::mayTry() const
{
    return wait == 0 || clock() - lastFailureNs >= wait * 1000000;
}

void ServerRetry::failed()
{
    // Gives 250, 500, 1000, 2000, then 4000 ms from there on.
    wait = wait == 0 ? kFirstWaitMs : std::min(wait * 2, kLongestWaitMs);
    lastFailureNs = clock();
}

void ServerRetry::succeeded()
{
    wait = 0;
}
