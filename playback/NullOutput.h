#pragma once

#include "AudioOutput.h"

#include <functional>
#include <vector>

class PlaybackDecoder;

// Plays into nothing, consuming frames at the pace of a clock: the output when there is no
// audio device, so that position, loops and "finished" behave as with sound.
class NullOutput : public AudioOutput {
    Q_OBJECT

public:
    // Monotonic nanoseconds.
    using Clock = std::function<qint64()>;
    static Clock steadyClock();

    NullOutput(PlaybackDecoder *decoder, Clock clock, QObject *parent = nullptr);

    bool start() override;
    void pause() override;
    void discard() override;
    void setVolume(double) override {}
    qint64 pendingFrames() const override { return 0; }
    void pump() override;

private:
    PlaybackDecoder *decoder;
    Clock clock;
    bool running = false;
    qint64 last = 0;        // clock at the last pump
    qint64 elapsed = 0;     // running time since start or the last discard, ns
    qint64 consumed = 0;    // frames pulled in that time
    std::vector<float> scratch;
};
