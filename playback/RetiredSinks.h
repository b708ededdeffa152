#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QTimer;

// Closed sound-server sinks wait here until Qt can no longer call into them, then are deleted.
// Qt's PulseAudio sink may still get the answer to a drain it asked for after its stream was
// closed, so a sink that had a stream is kept for a while; one that never reached the server
// goes at the next turn of the event loop. Either way it is deleted from the top of the event
// loop (the sink runs the event loop while it is destroyed), and whatever is still held when the
// application object goes is deleted with it, so no sink outlives the program's end.
class RetiredSinks : public QObject {
    Q_OBJECT

public:
    // Monotonic nanoseconds.
    using Clock = std::function<qint64()>;

    explicit RetiredSinks(Clock clock = {}, QObject *parent = nullptr);
    // Deletes every sink still held.
    ~RetiredSinks() override;

    // The holder the sink outputs use: a child of the application object.
    static RetiredSinks &shared();

    // Takes `sink` (without a parent) and deletes it once `delayMs` have passed on the clock.
    void retire(QObject *sink, int delayMs);
    int held() const { return int(sinks.size()); }
    // Deletes the sinks whose time has come (the timer calls it).
    void sweep();

private:
    struct Held {
        QObject *sink = nullptr;
        qint64 dueNs = 0;
    };
    void arm();

    Clock clock;
    std::vector<Held> sinks;
    QTimer *timer = nullptr;
};
