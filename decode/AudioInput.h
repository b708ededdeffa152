#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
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
    // decodable audio stream, or holds no sample data at all where the length is exact;
    // `error` then says why (English, for tests). Opening ends within a fixed time whatever
    // the file holds: reads and seeks give up once it has passed.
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
    // Length in frames at `sampleRate()`. Exact (`framesExact()`) for PCM in WAV, W64, AIFF,
    // CAF and AU, where it is the header's count but never more than the bytes present, and
    // for FLAC whose header states its total; otherwise the container's estimate, or 0 when
    // there is none (lossy streams must be counted, see AudioFile).
    qint64 frames() const { return length; }
    bool framesExact() const { return exact; }

    // The contents of a WAV/BWF file's iXML chunk, at most `limit` bytes and never past the end
    // of the file, whatever size the chunk states; empty when there is none.
    QByteArray ixmlChunk(qsizetype limit) const;

    // Makes reads in progress and later ones give up; any thread.
    void abort() { aborted.store(true); }
    // Also gives up once `flag` is set (by any thread); it must outlive this input.
    void cancelWith(const std::atomic<bool> *flag) { cancelFlag = flag; }
    // Reads and seeks fail once `ms` milliseconds from now have passed (0: no limit).
    void limitTime(qint64 ms);
    // The time limit has passed or `abort` was called.
    bool expired() const;

    // The audio decoders FFmpeg may use, as a comma-separated whitelist.
    static const char *audioDecoderWhitelist();

private:
    AudioInput() = default;
    bool openWith(const char *demuxer, int formatProbeSize, QString *error);
    void closeFormat();
    static int interrupted(void *self);
    static int readPacket(void *self, uint8_t *buffer, int size);
    static int64_t seekTo(void *self, int64_t offset, int whence);

    int fd = -1;
    // The file as FFmpeg sees it: its size at opening, cut where a RIFF or AIFF file's chunks
    // give way to zeros or garbage (a preallocated tail), and our own read position.
    qint64 fileSize = 0;
    qint64 end = 0;
    qint64 at = 0;
    // Where the iXML chunk's contents start and the size its header states; -1: no such chunk.
    qint64 ixmlAt = -1;
    quint32 ixmlStated = 0;
    QString path;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    AVStream *audio = nullptr;
    const AVCodec *codec = nullptr;
    qint64 length = 0;
    bool exact = false;
    std::atomic<qint64> deadline{0};  // steady-clock ms; 0 once opening is done
    std::atomic<bool> aborted{false};
    const std::atomic<bool> *cancelFlag = nullptr;
};
