#pragma once

#include <QtGlobal>
#include <functional>

// When the sound server cannot be reached, previews play into nothing and the next attempt to
// reach it waits: 0.25 s after the first failure, twice as long after each further one, at most
// 4 s (Qt itself reconnects every 3 s); a success makes the next preview try at once again. So a
// day with the server stopped costs one attempt every few seconds, whatever the user does.
// Main thread only.
class ServerRetry {
public:
    // Monotonic nanoseconds.
    using Clock = std::function<qint64()>;
    static constexpr qint64 kFirstWaitMs = 250;
    static constexpr qint64 kLongestWaitMs = 4000;

    explicit ServerRetry(Clock clock = {});

    // The one previews share unless told otherwise (on the steady clock).
    static ServerRetry &shared();

    // Whether a preview may try the server now.
    bool mayTry() const;
    // The server could not be reached (or went away): the next attempt waits.
    void failed();
    // The server took a stream: the next preview tries at once.
    void succeeded();
    // How long the next attempt waits after the last failure; 0 after a success.
    qint64 waitMs() const { return wait; }

private:
    Clock clock;
    qint64 wait = 0;
    qint64 lastFailureNs = 0;
};
