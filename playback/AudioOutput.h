#pragma once

#include <QObject>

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

signals:
    // The output broke down while playing; the player goes on without it.
    void failed();
};
