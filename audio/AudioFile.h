#pragma once

#include "AudioBuffer.h"

#include <QString>
#include <memory>

class AudioInput;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// Reads an audio file as planar 32-bit float at the file's own sample rate and channel count.
// Not thread-safe: one thread at a time.
class AudioFile {
public:
    static constexpr qint64 kBlockFrames = 8192;

    // Nothing (with the reason in `error`) when the file cannot be opened or has no decoder.
    static std::unique_ptr<AudioFile> open(const QString &path, QString *error = nullptr);
    ~AudioFile();

    AudioFile(const AudioFile &) = delete;
    AudioFile &operator=(const AudioFile &) = delete;

    // Total frames as the container states them; reading never delivers more.
    qint64 length() const { return frames; }
    double sampleRate() const { return rate; }
    int channelCount() const { return channels; }
    // Index of the next frame `read` delivers.
    qint64 position() const { return next; }

    // Fills `buffer` (which must have `channelCount()` channels) with up to its capacity of the
    // next frames and sets its `frameLength`, 0 at the end. False on a read or decode fault.
    bool read(AudioBuffer &buffer, QString *error = nullptr);
    // Moves the read position to `frame` (clamped to the file). Decoders land early after a
    // container seek, so the frames before the target are decoded and dropped.
    bool seek(qint64 frame);
    // Makes a read in progress on another thread give up soon.
    void abort();

private:
    AudioFile() = default;
    int decodeNext();  // 1: converted frames pending, 0: end, <0: fault
    bool convert();

    std::unique_ptr<AudioInput> input;
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwrContext *resampler = nullptr;
    int swrFormat = -1, swrRate = 0, swrChannels = 0;

    qint64 frames = 0;
    double rate = 0;
    int channels = 0;
    qint64 next = 0;
    qint64 dropUntil = -1;     // after a seek: frames before this one are dropped
    bool draining = false;     // end of input reached, decoder being flushed
    bool ended = false;

    // Converted frames of the last decoded frame not yet delivered.
    std::vector<std::vector<float>> pending;
    qint64 pendingFrames = 0;
    qint64 pendingOffset = 0;
};
