#pragma once

#include "AudioOutput.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class PlaybackDecoder;
class QTimer;

// Plays one audio file for previewing. Main thread only.
// (The windows' contract; the playback module implements it on the decode layer.)
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    // Fails (nullptr, with the reason in `error`) unless the file opens and its first audio frame decodes.
    static std::unique_ptr<AudioPlayer> create(const QString &path, QString *error = nullptr);
    // The same test as `create`, without any output: "can this file be previewed". Any thread.
    // It is the decode layer's `canPreview`, which code below playback calls directly.
    static bool canPlay(const QString &path);

    // How a player sounds: through the default audio device when there is one, else (or when
    // `useDevice` is false, or the device fails) into nothing at the pace of `clock`
    // (monotonic nanoseconds; a steady clock when empty).
    struct Options {
        bool useDevice = true;
        std::function<qint64()> clock;
    };
    static std::unique_ptr<AudioPlayer> create(const QString &path, const Options &options,
                                               QString *error = nullptr);
    // True while the sound goes to an audio device rather than into nothing.
    bool usesDevice() const;
    // The current output's view of its device (buffer, first write, underruns).
    AudioOutputStats outputStats() const;

    ~AudioPlayer() override;

    bool play();                 // false when playback did not start
    void pause();                // keeps the position
    void stop();
    bool isPlaying() const;
    double currentTime() const;  // seconds
    void setCurrentTime(double seconds);
    double duration() const;     // seconds
    // False while the length of a lossy file is still being counted (duration() is then the
    // container's estimate); durationChanged() follows when the count lands.
    bool durationExact() const;
    double volume() const;
    void setVolume(double volume);
    int numberOfLoops() const;
    void setNumberOfLoops(int loops);  // -1 repeats until stopped

signals:
    // Playback reached the end (after the last loop). Delivered on the main thread.
    void finished();
    // The counted length replaced the estimate. Delivered on the main thread.
    void durationChanged();

protected:
    AudioPlayer() = default;

private:
    void makeOutput();
    void outputFailed();
    void tick();
    void reachEnd();
    qint64 positionFrames() const;

    Options options;
    std::shared_ptr<PlaybackDecoder> decoder;
    AudioOutput *output = nullptr;
    bool outputIsDevice = false;
    QTimer *timer = nullptr;
    bool playing = false;
    double level = 1.0;
    int loops = 0;
    qint64 drainStartedMs = -1;
    qint64 drainGraceMs = 0;
};
