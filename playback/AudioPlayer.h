#pragma once

#include "AudioOutput.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class PlaybackDecoder;
class QAudioDevice;
class QTimer;
class ServerRetry;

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

    // How a player sounds: through the audio device `deviceId` names (QAudioDevice::id(); empty:
    // the system default), or the system default while that one is not there, else (or when
    // `useDevice` is false, or the device fails) into nothing at the pace of `clock`
    // (monotonic nanoseconds; a steady clock when empty). After the sound server could not be
    // reached, previews play into nothing until `retry` lets them try again (ServerRetry::shared()
    // when empty).
    struct Options {
        bool useDevice = true;
        QByteArray deviceId;
        std::function<qint64()> clock;
        std::shared_ptr<ServerRetry> retry;
    };
    static std::unique_ptr<AudioPlayer> create(const QString &path, const Options &options,
                                               QString *error = nullptr);
    // True while the sound goes to an audio device rather than into nothing.
    bool usesDevice() const;
    // The id of that device (empty without one).
    QByteArray deviceId() const;
    // The device `Options::deviceId` names was not there when the sound started, so it went to
    // the system default instead.
    bool chosenDeviceMissing() const;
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
    // -1 repeats until stopped: the range when there is one, else the whole sound.
    void setNumberOfLoops(int loops);

    // A part of the sound, in frames: `start` … `end - 1`.
    struct Range {
        qint64 start = 0;
        qint64 end = 0;
        bool operator==(const Range &) const = default;
    };
    // Plays only the frames of `range`: the position moves to its start, play() starts there
    // (from wherever the position was left outside it), playback ends after its last frame and
    // then rewinds to its start, and loops go back to its start. The end is cut to a length
    // that is known exactly. False (and nothing changes) when no frame of the sound is left.
    bool setRange(qint64 startFrame, qint64 endFrame);
    // The whole sound again; the position stays where it is.
    void clearRange();
    std::optional<Range> range() const;

    // A level applied to the samples before either output (level-matched previews), apart from
    // the volume; 1 leaves them as the file has them. Negative or non-finite values are ignored.
    double gain() const;
    void setGain(double gain);

signals:
    // Playback reached the end (after the last loop). Delivered on the main thread.
    void finished();
    // The counted length replaced the estimate. Delivered on the main thread.
    void durationChanged();

protected:
    AudioPlayer() = default;

private:
    void makeOutput();
    ServerRetry &retry() const;
    // The device named by the options, or the system default (noting that the chosen one is gone).
    QAudioDevice pickDevice();
    void outputFailed();
    void tick();
    void reachEnd();
    qint64 positionFrames() const;
    // The frame playback starts from and rewinds to: the range's start, or 0.
    qint64 startFrame() const;
    // Drops what the output holds and makes `decoder` continue from `frame`, in `span`.
    void restartAt(qint64 frame);

    Options options;
    std::shared_ptr<PlaybackDecoder> decoder;
    AudioOutput *output = nullptr;
    bool outputIsDevice = false;
    QByteArray outputDeviceId;
    bool chosenMissing = false;
    QTimer *timer = nullptr;
    bool playing = false;
    double level = 1.0;
    double sampleGain = 1.0;
    std::optional<Range> span;
    int loops = 0;
    qint64 drainStartedMs = -1;
    qint64 drainGraceMs = 0;
};
