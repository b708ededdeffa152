#include "SinkOutput.h"

#include "NullOutput.h"
#include "PlaybackDecoder.h"
#include "RetiredSinks.h"

#include <QAudioSink>
#include <QIODevice>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Sinks made and not yet deleted (main thread).
int sinksMade = 0;
} // namespace

int SinkOutput::sinksAlive()
{
    return sinksMade;
}

std::unique_ptr<SinkOutput> SinkOutput::create(PlaybackDecoder *decoder, const QAudioDevice &device)
{
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(int(decoder->sampleRate()));
    format.setChannelCount(decoder->channelCount());
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) {
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return nullptr;
    }
    return std::unique_ptr<SinkOutput>(new SinkOutput(decoder, device, format));
}

SinkOutput::SinkOutput(PlaybackDecoder *d, const QAudioDevice &dev, const QAudioFormat &f)
    : decoder(d), device(dev), format(f)
{
    feeder = new QTimer(this);
    feeder->setTimerType(Qt::PreciseTimer);
    feeder->setInterval(kFeedMs);
    connect(feeder, &QTimer::timeout, this, &SinkOutput::feed);
}

SinkOutput::~SinkOutput()
{
    close();
}

bool SinkOutput::open()
{
    opening = true;
    // No parent: Qt gives the sink's backend object the same parent, and both must go together
    // (see close()).
    sink = new QAudioSink(device, format);
    ++sinksMade;
    connect(sink, &QObject::destroyed, [] { --sinksMade; });
    sink->setBufferSize(qsizetype(format.bytesForDuration(kBufferMs * 1000)));
    sink->setVolume(volume);
    connect(sink, &QAudioSink::stateChanged, this, &SinkOutput::stateChanged);
    stream = sink->start();
    reachedServer = stream != nullptr;
    opening = false;
    // A sink that cannot open its device fails without a word: only error() tells.
    if (!stream || (sink->error() != QAudio::NoError && sink->error() != QAudio::UnderrunError)) {
        close();
        return false;
    }
    counters.bufferFrames = sink->bufferSize() / qMax(format.bytesPerFrame(), 1);
    counters.sampleRate = format.sampleRate();
    return true;
}

void SinkOutput::close()
{
    feeder->stop();
    if (sink) {
        disconnect(sink, nullptr, this, nullptr);
        sink->stop();
        // Qt's sound-server sink runs the event loop while it is destroyed, so it goes from the top
        // of the loop, never from inside the player's or the window's code. And one that had a
        // stream goes a while later: a drain it asked for when the sound ran out may still answer
        // on the server's thread after the stream was closed, and that answer calls into the sink.
        RetiredSinks::shared().retire(sink, reachedServer ? kRetireMs : 0);
    }
    reachedServer = false;
    sink = nullptr;
    stream = nullptr;
    suspended = false;
    pausedPending = 0;
    carry.clear();
    written = 0;
    played = 0;
    playedAtNs = -1;
}

bool SinkOutput::start()
{
    if (broken)
        return false;
    counters.startedNs = NullOutput::steadyClock()();
    counters.firstWriteNs = -1;
    if (sink && suspended) {
        sink->resume();
        suspended = false;
        if (written > 0)
            playedAtNs = clock();
    } else if (!sink && !open()) {
        return false;
    }
    pausedPending = 0;
    // The first frames go out now rather than at the first tick.
    feed();
    feeder->start();
    return !broken;
}

void SinkOutput::pause()
{
    if (!sink || suspended)
        return;
    feeder->stop();
    // A suspended sink reports no free space; what was still unheard is counted now.
    pausedPending = pendingFrames();
    sink->suspend();
    suspended = true;
    // The server plays nothing while the stream is corked.
    advance(clock());
    playedAtNs = -1;
}

void SinkOutput::discard()
{
    // Reopening drops what the device still holds from before the seek.
    if (!sink)
        return;
    const bool wasSuspended = suspended;
    close();
    if (!wasSuspended)
        start();
}

void SinkOutput::setVolume(double level)
{
    volume = level;
    if (sink)
        sink->setVolume(level);
}

qint64 SinkOutput::pendingFrames() const
{
    if (!sink || broken)
        return 0;
    if (suspended)
        return pausedPending;
    return written - playedBy(clock()) + qint64(carry.size()) / qMax(format.bytesPerFrame(), 1);
}

double SinkOutput::playedBy(qint64 now) const
{
    double estimate = played;
    if (playedAtNs >= 0)
        estimate += double(now - playedAtNs) * format.sampleRate() / 1e9;
    // The server's own count wins when its clock runs ahead of ours.
    estimate = std::max(estimate, double(sink->processedUSecs()) * format.sampleRate() / 1e6);
    return std::min(estimate, double(written));
}

void SinkOutput::advance(qint64 now)
{
    if (!sink)
        return;
    played = playedBy(now);
    if (playedAtNs >= 0)
        playedAtNs = now;
}

// Converts `frames` decoded frames (already in `samples`) to the device's format at the end of `carry`.
qsizetype SinkOutput::convert(qint64 frames)
{
    const qsizetype bytes = qsizetype(frames) * format.bytesPerFrame();
    const size_t at = carry.size();
    carry.resize(at + size_t(bytes));
    const qint64 count = frames * format.channelCount();
    if (format.sampleFormat() == QAudioFormat::Float) {
        std::memcpy(carry.data() + at, samples.data(), size_t(bytes));
    } else {
        auto *pcm = reinterpret_cast<qint16 *>(carry.data() + at);
        for (qint64 i = 0; i < count; ++i)
            pcm[i] = qint16(std::lround(std::clamp(samples[size_t(i)], -1.0f, 1.0f) * 32767.0f));
    }
    return bytes;
}

void SinkOutput::feed()
{
    if (!stream || suspended || broken)
        return;
    // A stream the server dropped answers -1 here, and a write to it would leave Qt's connection
    // to the server locked: nothing is written until Qt has reported the failure.
    if (sink->bytesFree() < 0)
        return;
    const qint64 now = clock();
    advance(now);
    const qint64 frameBytes = format.bytesPerFrame();
    const qint64 queued = written - qint64(played) + qint64(carry.size()) / frameBytes;
    // Everything handed over has been played by now: the server ran dry before this feed.
    if (written > 0 && queued <= 0 && !decoder->finished())
        ++counters.underruns;
    const qint64 wanted = qint64(format.sampleRate()) * kAheadMs / 1000 - queued;
    if (wanted > 0) {
        samples.resize(size_t(wanted * format.channelCount()));
        const qint64 got = decoder->pull(samples.data(), wanted);
        qint64 frames = got;
        // While the decoder is behind and the server's own buffer would run dry, it is given
        // silence rather than nothing, so that its clock keeps running; nothing is given only
        // once the sound has ended.
        const qint64 floor = std::min(counters.bufferFrames - queued, wanted);
        if (got < floor && !decoder->finished()) {
            std::fill(samples.begin() + got * format.channelCount(), samples.begin() + floor * format.channelCount(), 0.0f);
            frames = floor;
        }
        if (frames > 0)
            convert(frames);
    }
    if (carry.empty())
        return;
    // The server takes more than it asked for (up to its maximum length): what goes beyond its
    // short buffer waits in the stream and is played without a gap, however late the next feed.
    const qint64 taken = stream->write(carry.data(), qint64(carry.size()));
    if (taken > 0) {
        carry.erase(carry.begin(), carry.begin() + taken);
        written += taken / frameBytes;
        if (playedAtNs < 0)
            playedAtNs = now;
        if (counters.firstWriteNs < 0)
            counters.firstWriteNs = NullOutput::steadyClock()();
    }
}

void SinkOutput::stateChanged()
{
    const QAudio::Error error = sink->error();
    if (sink->state() == QAudio::StoppedState && error != QAudio::NoError && error != QAudio::UnderrunError) {
        feeder->stop();
        // A sink that fails while opening is reported by start()'s result instead.
        if (opening)
            return;
        broken = true;
        emit failed();
    }
}
