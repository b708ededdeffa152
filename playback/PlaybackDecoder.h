#pragma once

#include "AudioBuffer.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class AudioFile;

// Decodes a file for playback on its own thread into a bounded queue of interleaved float
// frames, so that neither the main thread nor the audio thread ever waits for the decoder.
// Seeks and loops are handled here; consumers only pull frames and read the position.
class PlaybackDecoder {
public:
    // `first` holds the frames already decoded from the start of `file` (they play first).
    PlaybackDecoder(std::unique_ptr<AudioFile> file, const AudioBuffer &first);
    ~PlaybackDecoder();

    PlaybackDecoder(const PlaybackDecoder &) = delete;
    PlaybackDecoder &operator=(const PlaybackDecoder &) = delete;

    int channelCount() const { return channels; }
    double sampleRate() const { return rate; }
    // The file's length: what its header states until a count (see countLength) has landed.
    qint64 length() const { return frames.load(); }
    bool lengthExact() const { return exact.load(); }

    // Counts the true length of `path` (this decoder's file) on a thread of its own, so that
    // playback starts at once; when the count lands, the length and the end of playback follow
    // it and `counted` is called on that thread. A count that fails leaves the stated length,
    // and playback then ends where the stream ends.
    void countLength(const QString &path, std::function<void()> counted);

    // Starts the decoding thread (idempotent).
    void start();
    // Drops everything queued; playback continues from `frame`, which is also the position now.
    void seek(qint64 frame);
    // -1 repeats until stopped; n plays the file (or the range) n more times after the first.
    void setLoops(int loops);
    // Plays only frames `start` … `end - 1` (an `end` below 0: to the end of the file); a loop
    // goes back to `start`. Drops everything queued; playback continues from `from`, which is
    // also the position now. (0, -1, from) is the whole file again.
    void setRange(qint64 start, qint64 end, qint64 from);
    // Multiplies every sample `pull` hands out, so both outputs hear it; any thread.
    void setGain(float gain) { level.store(gain); }

    // Copies up to `count` interleaved frames into `out`; fewer when the decoder is behind.
    qint64 pull(float *out, qint64 count);
    // The file position of the next frame `pull` delivers.
    qint64 position() const;
    // The last frame (after all loops) has been pulled.
    bool finished() const;

private:
    struct Block {
        std::vector<float> samples;  // interleaved
        qint64 start = 0;            // file frame of the first sample
        qint64 frames = 0;
        qint64 offset = 0;           // frames already pulled
    };

    void run();
    void enqueue(const AudioBuffer &buffer, qint64 start);
    void restartAt(qint64 frame);  // with the lock held

    std::unique_ptr<AudioFile> file;
    int channels = 0;
    double rate = 0;
    std::atomic<qint64> frames{0};
    std::atomic<bool> exact{false};
    qint64 capacity = 0;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Block> queue;
    qint64 queued = 0;
    qint64 cursor = 0;
    qint64 seekTarget = -1;  // a seek the thread has not carried out yet
    quint64 generation = 0;  // bumped by every seek; older blocks are dropped
    int loops = 0;
    int loopsDone = 0;
    qint64 rangeStart = 0;
    qint64 rangeEnd = -1;            // below 0: the end of the file
    // Frames queued since playback last went back to the range's start; -1 after a seek. A loop
    // that went back and found nothing (a range past a damaged file's end) stops.
    qint64 passFrames = -1;
    std::atomic<float> level{1.0f};
    bool endOfStream = false;
    bool quit = false;
    qint64 countedLength = -1;       // a count the decoding thread has not applied to the file yet
    std::atomic<bool> stopCount{false};
    std::thread counter;
    std::thread worker;
};
