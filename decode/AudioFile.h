#pragma once

#include "AudioBuffer.h"

#include <QString>
#include <atomic>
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

    enum class Length {
        // The true number of frames, counted where the container only estimates it (lossy
        // streams): demuxing and summing packet durations, decoding where that is not exact.
        Counted,
        // Whatever the container states, possibly an estimate or 0; reads then go on to the
        // end of the stream. For a quick look at the first frames.
        Stated,
    };

    // Nothing (with the reason in `error`) when the file cannot be opened, has no decoder,
    // or (when counted) yields no frame at all. Once `cancel` is set (any thread), counting
    // gives up and reads fail, so that a decode nobody waits for any more ends soon.
    static std::unique_ptr<AudioFile> open(const QString &path, QString *error = nullptr,
                                           Length length = Length::Counted,
                                           const std::atomic<bool> *cancel = nullptr);
    ~AudioFile();

    AudioFile(const AudioFile &) = delete;
    AudioFile &operator=(const AudioFile &) = delete;

    // Total frames (see `Length`); reading never delivers more once the length is exact, and
    // fewer only when the file is damaged part-way.
    qint64 length() const { return frames; }
    // Whether length() is the true count: from the header, or counted when opened.
    bool lengthExact() const { return limit == frames; }
    // Makes `frames` (counted by countFrames elsewhere) the length of a file opened as stated.
    void setLength(qint64 frames);

    // The frames a full decode of `path` yields, or -1 (with `error`) when they cannot be
    // counted in time or `cancel` was set meanwhile (any thread).
    static qint64 countFrames(const QString &path, QString *error,
                              const std::atomic<bool> *cancel = nullptr);
    double sampleRate() const { return rate; }
    int channelCount() const { return channels; }
    // Whether the codec keeps every sample exactly (PCM, FLAC, ALAC…): such a file decodes the
    // same frames after a seek as when read from the start.
    bool lossless() const;
    // The bits of each stored integer sample of a lossless file (16 for 16-bit PCM or FLAC);
    // 0 for float samples and lossy codecs.
    int integerBits() const;
    // Where the channels are meant to sound, as a WAVE channel mask (FFmpeg's channel bits are
    // the same): centre for one channel and left and right for two when the file does not say,
    // 0 for more channels that it does not name.
    quint32 channelMask() const;
    // The opened file, for what its container and stream say beyond the samples.
    const AudioInput &source() const { return *input; }
    // Index of the next frame `read` delivers.
    qint64 position() const { return next; }

    // Fills `buffer` (which must have `channelCount()` channels) with up to its capacity of the
    // next frames and sets its `frameLength`, 0 at the end. False on a read or decode fault,
    // and once cancelled (see open) or aborted.
    bool read(AudioBuffer &buffer, QString *error = nullptr);
    // Moves the read position to `frame` (clamped to the file). Decoders land early after a
    // container seek, so the frames before the target are decoded and dropped.
    bool seek(qint64 frame);
    // Makes a read in progress on another thread give up soon.
    void abort();

private:
    AudioFile() = default;
    static std::unique_ptr<AudioFile> openStated(const QString &path, QString *error);
    qint64 countPackets();  // -1 where packet durations do not give the count exactly
    int decodeNext();  // 1: converted frames pending, 0: end, <0: fault
    bool convert();

    std::unique_ptr<AudioInput> input;
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwrContext *resampler = nullptr;
    int swrFormat = -1, swrRate = 0, swrChannels = 0;

    qint64 frames = 0;
    qint64 limit = 0;          // reads stop here: `frames` when exact, else nowhere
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
