#pragma once

#include "AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <atomic>
#include <memory>
#include <vector>

class PlaybackDecoder;
class QAudioSink;
class QIODevice;
class QTimer;

// Plays through a QAudioSink in push mode with a short device buffer, so that a preview is heard
// within a few milliseconds of its start. The sink lives on the main thread, as Qt's sound-server
// backend expects (it tears streams down from the main thread when the server goes away); a
// precise timer tops the buffer up every few milliseconds.
class SinkOutput : public AudioOutput {
    Q_OBJECT

public:
    // The device buffer asked for: short enough for auditioning in quick succession, long enough
    // to ride out the main thread's longest ordinary stalls.
    static constexpr int kBufferMs = 30;
    static constexpr int kFeedMs = 5;
    // How long a closed sink that had a stream is kept before it is deleted (see close()).
    static constexpr int kRetireMs = 2000;
    // Qt sinks made by sink outputs and not deleted yet (main thread).
    static int sinksAlive();

    // Nothing when the device takes neither float nor 16-bit samples at the file's rate and channels.
    static std::unique_ptr<SinkOutput> create(PlaybackDecoder *decoder, const QAudioDevice &device);
    ~SinkOutput() override;

    bool start() override;
    void pause() override;
    void discard() override;
    void setVolume(double volume) override;
    qint64 pendingFrames() const override;
    AudioOutputStats stats() const override;

private:
    SinkOutput(PlaybackDecoder *decoder, const QAudioDevice &device, const QAudioFormat &format);
    bool open();
    void close();
    void feed();
    qsizetype convert(qint64 frames);
    void stateChanged();

    PlaybackDecoder *decoder;
    QAudioDevice device;
    QAudioFormat format;
    double volume = 1.0;
    QAudioSink *sink = nullptr;
    QIODevice *stream = nullptr;  // the sink's writing end while open
    QTimer *feeder = nullptr;
    bool opening = false;
    bool reachedServer = false;  // the sink got a stream from the server
    bool suspended = false;
    bool broken = false;
    qint64 pausedPending = 0;
    std::vector<float> samples;   // one feed's frames as the decoder hands them out
    std::vector<char> carry;      // converted bytes the device did not take yet
    AudioOutputStats counters;
    // What the sound server reports on its own thread: the stream ran dry.
    struct Underflows {
        std::atomic<int> count{0};
        std::atomic<bool> counting{false};  // frames went out and the sound has not ended
    };
    std::shared_ptr<Underflows> underflows = std::make_shared<Underflows>();
};
