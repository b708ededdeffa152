#pragma once

#include <QObject>

// What an output has seen of its device, for the latency benchmark and the sound-server tests.
struct AudioOutputStats {
    qint64 bufferFrames = 0;  // the buffer the device granted (0 without a device)
    int sampleRate = 0;       // of the device stream
    qint64 startedNs = -1;    // steady clock when the last start() began
    qint64 firstWriteNs = -1; // steady clock when frames first reached the device after it
    int underruns = 0;        // feeds that found the device had played all it was given, mid-sound
};

// Where the player's frames go. Implementations pull from a PlaybackDecoder at their own pace.
class AudioOutput : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AudioOutput() override = default;

    // Begins or resumes pulling; false when the output could not start.
    virtual bool start() = 0;
    virtual void pause() = 0;
    // Drops audio that was pulled but not yet heard (after a seek).
    virtual void discard() = 0;
    virtual void setVolume(double volume) = 0;
    // Frames pulled from the decoder but not yet heard.
    virtual qint64 pendingFrames() const = 0;
    // Called regularly by the player while playing.
    virtual void pump() {}
    virtual AudioOutputStats stats() const { return {}; }

signals:
    // The output broke down while playing; the player goes on without it.
    void failed();
};
