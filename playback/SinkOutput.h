#pragma once

#include "AudioOutput.h"
#include "NullOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <memory>
#include <vector>

class PlaybackDecoder;
class QAudioSink;
class QIODevice;
class QTimer;

// Plays through a QAudioSink in push mode with a short device buffer, so that a preview is heard
// within a few milliseconds of its start. The sink lives on the main thread, as Qt's sound-server
// backend expects (it tears streams down from the main thread when the server goes away); a
// precise timer tops the stream up every few milliseconds. Once playing, the stream is kept
// ahead of the server by more than its short buffer, so a main thread held up by its own work or
// by a busy machine does not leave the server without sound.
class SinkOutput : public AudioOutput {
    Q_OBJECT

public:
    // The device buffer asked for: short enough for auditioning in quick succession, long enough
    // to ride out the main thread's longest ordinary stalls.
    static constexpr int kBufferMs = 30;
    static constexpr int kFeedMs = 5;
    // How far the stream is kept ahead of what the server has played: the longest stall of the
    // main thread that leaves no gap.
    static constexpr int kAheadMs = 200;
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
    AudioOutputStats stats() const override { return counters; }

private:
    SinkOutput(PlaybackDecoder *decoder, const QAudioDevice &device, const QAudioFormat &format);
    bool open();
    void close();
    void feed();
    // The server's play count estimated at `now`, and moved on to it.
    double playedBy(qint64 now) const;
    void advance(qint64 now);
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
    // What the server holds, from what was handed over and the clock: it plays in real time from
    // the first write on (or faster, by its own count), never more than it was given.
    qint64 written = 0;        // frames handed over since the stream opened
    double played = 0;         // frames it has played by `playedAtNs`
    qint64 playedAtNs = -1;    // below 0: not playing (nothing written yet, or corked)
    NullOutput::Clock clock = NullOutput::steadyClock();
};
