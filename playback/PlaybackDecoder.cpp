/*
 * Keeps a queue of decoded audio filled ahead of the consumer. The worker thread reads a chunk
 * from the file, trims it at the end of the range or the file and appends it as an interleaved
 * block, which pull copies out and drops once used up. One mutex guards the queue, the position
 * and the loop and seek state, while file reads happen outside it. Seeks and range changes only
 * reset that state and raise generation, leaving the worker to move the file and throw away a
 * chunk read meanwhile.
 */
#include "PlaybackDecoder.h"

#include "AudioFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Decoding runs this far ahead of the output: enough to ride out a slow disk, small enough
// that a seek throws little work away.
constexpr double kAheadSeconds = 0.75;
constexpr qint64 kChunkFrames = 4096;

} // namespace

PlaybackDecoder::PlaybackDecoder(std::unique_ptr<AudioFile> f, const AudioBuffer &first)
    : file(std::move(f)), channels(file->channelCount()), rate(file->sampleRate()), frames(file->length()),
      exact(file->lengthExact())
{
    // At 44100 Hz this gives 33075 frames; at 8000 Hz the time alone would give 6000, so the floor
    // of two chunks, 8192, applies.
    capacity = std::max<qint64>(qint64(rate * kAheadSeconds), 2 * kChunkFrames);
    enqueue(first, 0);
}

PlaybackDecoder::~PlaybackDecoder()
{
    stopCount.store(true);
    if (counter.joinable())
        counter.join();
    {
        // Set under the lock, or the worker could test quit, miss the notify and sleep on while
        // join waits for it.
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    file->abort();
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void PlaybackDecoder::countLength(const QString &path, std::function<void()> counted)
{
    // The thread stays joinable after its work is done, so a count that was started is not started
    // again.
    if (exact.load() || counter.joinable())
        return;
    counter = std::thread([this, path, counted = std::move(counted)] {
        const qint64 count = AudioFile::countFrames(path, nullptr, &stopCount);
        if (count <= 0 || stopCount.load())
            return;
        {
            std::lock_guard<std::mutex> guard(lock);
            frames.store(count);
            exact.store(true);
            // Left for the worker to hand to the file, which it may be reading at this moment.
            countedLength = count;
            // What was decoded ahead past the true end is never played.
            while (!queue.empty() && queue.back().start >= count) {
                queued -= queue.back().frames - queue.back().offset;
                queue.pop_back();
            }
            if (!queue.empty() && queue.back().start + queue.back().frames > count) {
                Block &last = queue.back();
                // Frames already pulled cannot be taken back. With count 10000, a block of 4096 at
                // 8192 keeps 1808; had 2000 been pulled, it keeps those 2000, loses the 2096
                // unheard ones and is popped.
                const qint64 keep = std::max(count - last.start, last.offset);
                queued -= last.frames - keep;
                last.frames = keep;
                last.samples.resize(size_t(keep * channels));
                if (last.offset == last.frames)
                    queue.pop_back();
            }
            cursor = std::min(cursor, count);
        }
        wake.notify_all();
        if (counted)
            counted();
    });
}

void PlaybackDecoder::start()
{
    if (!worker.joinable())
        worker = std::thread([this] { run(); });
}

void PlaybackDecoder::seek(qint64 frame)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        restartAt(frame);
    }
    wake.notify_all();
}

void PlaybackDecoder::setRange(qint64 start, qint64 end, qint64 from)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        rangeStart = std::max<qint64>(start, 0);
        rangeEnd = end < 0 ? -1 : std::max(end, rangeStart);
        // Blocks queued so far were cut at the old range's end, or not cut at all.
        restartAt(from);
    }
    wake.notify_all();
}

void PlaybackDecoder::restartAt(qint64 frame)
{
    frame = std::clamp<qint64>(frame, 0, frames.load());
    queue.clear();
    queued = 0;
    cursor = frame;
    seekTarget = frame;
    // A worker decoding outside the lock compares this with the number it noted and drops its
    // chunk when they differ.
    ++generation;
    loopsDone = 0;
    passFrames = -1;
    endOfStream = false;
}

void PlaybackDecoder::setLoops(int count)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        loops = count;
        // A new count may let a finished decoder go on.
        if (endOfStream && queue.empty() && (loops < 0 || loopsDone < loops))
            endOfStream = false;
    }
    wake.notify_all();
}

qint64 PlaybackDecoder::pull(float *out, qint64 count)
{
    qint64 done = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        while (done < count && !queue.empty()) {
            Block &block = queue.front();
            const qint64 n = std::min(count - done, block.frames - block.offset);
            std::memcpy(out + done * channels, block.samples.data() + block.offset * channels,
                        size_t(n * channels) * sizeof(float));
            if (const float gain = level.load(); gain != 1.0f) {
                for (float *sample = out + done * channels, *end = sample + n * channels; sample < end; ++sample)
                    *sample *= gain;
            }
            block.offset += n;
            done += n;
            queued -= n;
            // Kept up to date because position falls back on it once the last block is gone.
            cursor = block.start + block.offset;
            if (block.offset == block.frames)
                queue.pop_front();
        }
    }
    if (done > 0)
        wake.notify_all();
    return done;
}

qint64 PlaybackDecoder::position() const
{
    std::lock_guard<std::mutex> guard(lock);
    // At a loop's turn the next frame to be heard is the start of the following block.
    return queue.empty() ? cursor : queue.front().start + queue.front().offset;
}

bool PlaybackDecoder::finished() const
{
    std::lock_guard<std::mutex> guard(lock);
    return endOfStream && queue.empty();
}

void PlaybackDecoder::enqueue(const AudioBuffer &buffer, qint64 start)
{
    const qint64 n = buffer.frameLength;
    if (n <= 0)
        return;
    Block block;
    block.start = start;
    block.frames = n;
    block.samples.resize(size_t(n * channels));
    for (int c = 0; c < channels; ++c) {
        const float *in = buffer.channels[size_t(c)].data();
        // For stereo, frame 3 of channel 1 lands at index 3 * 2 + 1 = 7.
        for (qint64 i = 0; i < n; ++i)
            block.samples[size_t(i * channels + c)] = in[i];
    }
    queued += n;
    queue.push_back(std::move(block));
}

void PlaybackDecoder::run()
{
    AudioBuffer buffer(channels, kChunkFrames);
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        // A pending seek wakes the worker even with a full queue or after the end. Capacity is a
        // threshold, not a hard cap: one frame below it, a whole chunk is still added.
        wake.wait(guard, [this] { return quit || seekTarget >= 0 || (!endOfStream && queued < capacity); });
        if (quit)
            return;
        const quint64 mine = generation;
        const qint64 target = seekTarget;
        seekTarget = -1;
        const qint64 counted = std::exchange(countedLength, -1);
        const qint64 loopStart = rangeStart;
        const qint64 stopAt = rangeEnd;
        // Released for the disk work, so pull and position need not wait for it; what the work
        // needs was copied above.
        guard.unlock();
        if (counted > 0)
            file->setLength(counted);

        bool ok = true;
        bool atEnd = false;
        qint64 start = 0;
        if (target >= 0)
            ok = file->seek(target);
        if (ok) {
            start = file->position();
            ok = file->read(buffer);
            atEnd = ok && buffer.frameLength == 0;
        }

        guard.lock();
        if (mine != generation)
            continue;  // a seek arrived meanwhile; this block belongs to the old position
        if (!ok) {
            // A damaged stretch ends playback early instead of stalling it.
            endOfStream = true;
            continue;
        }
        // Playback ends at the range's end, or at the true end of a file read before its count
        // landed; the frames past it are never played.
        qint64 end = std::numeric_limits<qint64>::max();
        if (exact.load())
            end = frames.load();
        if (stopAt >= 0)
            end = std::min(end, stopAt);
        // With end 10000, a chunk of 4096 from 8192 is cut to 1808. One starting past the end is
        // cut to 0, which enqueue ignores.
        if (start + buffer.frameLength >= end) {
            buffer.frameLength = std::max<qint64>(end - start, 0);
            atEnd = true;
        }
        enqueue(buffer, start);
        const bool afterSeek = passFrames < 0;
        passFrames = std::max<qint64>(passFrames, 0) + buffer.frameLength;
        if (atEnd) {
            // With loops at 2, loopsDone goes 0, 1, 2 and the sound plays three times. An empty
            // pass may loop only straight after a seek, such as one to the very end; a second
            // empty pass stops, or the worker would spin.
            if ((loops < 0 || loopsDone < loops) && (passFrames > 0 || afterSeek)) {
                ++loopsDone;
                passFrames = 0;
                // Generation stays as it is, so the tail of this pass remains queued and the next
                // pass follows it without a gap.
                seekTarget = loopStart;
            } else {
                endOfStream = true;
            }
        }
    }
}
