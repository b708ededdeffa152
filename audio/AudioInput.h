#pragma once

#include <QString>
#include <atomic>
#include <memory>

struct AVCodec;
struct AVFormatContext;
struct AVIOContext;
struct AVStream;

// An audio file opened for demuxing, the one way every part of the program reads audio.
// Only regular files are opened (a FIFO or device would block or never end), FFmpeg reads
// through our own descriptor and may open nothing else (no playlists, no references, no
// network), and only audio containers and audio decoders are allowed.
class AudioInput {
public:
    // Nothing when the file is not a regular file, no audio container FFmpeg reads, has no
    // decodable audio stream or no known duration; `error` then says why (English, for tests).
    static std::unique_ptr<AudioInput> open(const QString &path, QString *error = nullptr);
    ~AudioInput();

    AudioInput(const AudioInput &) = delete;
    AudioInput &operator=(const AudioInput &) = delete;

    AVFormatContext *context() const { return format; }
    AVStream *stream() const { return audio; }
    int streamIndex() const;
    const AVCodec *decoder() const { return codec; }
    int sampleRate() const;
    int channelCount() const;
    // Length in frames at `sampleRate()`: the stream's duration when the container states
    // one (exact for WAV, AIFF, FLAC, CAF), otherwise the container's duration estimate.
    qint64 frames() const { return length; }

    // Makes reads in progress and later ones give up; any thread.
    void abort() { aborted.store(true); }

    // The audio decoders FFmpeg may use, as a comma-separated whitelist.
    static const char *audioDecoderWhitelist();

private:
    AudioInput() = default;
    bool openWith(const char *demuxer, int formatProbeSize, QString *error);
    void closeFormat();
    static int interrupted(void *self);

    int fd = -1;
    QString path;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVStream *audio = nullptr;
    const AVCodec *codec = nullptr;
    qint64 length = 0;
    qint64 openDeadline = 0;  // steady-clock ms; 0 once opening is done
    std::atomic<bool> aborted{false};
};
