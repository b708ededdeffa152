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
    // Qt reports the server's underflow on the server connection's thread, as a turn to idle with
    // an underrun; counted there, since by the time a queued call arrives the next write has
    // already made the sink active again.
    connect(sink, &QAudioSink::stateChanged, this, [sink = sink, seen = underflows](QAudio::State state) {
        if (state == QAudio::IdleState && sink->error() == QAudio::UnderrunError && seen->counting.load())
            seen->count.fetch_add(1);
    }, Qt::DirectConnection);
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
    underflows->counting.store(false);
    suspended = false;
    pausedPending = 0;
    carry.clear();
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
    underflows->counting.store(false);
    sink->suspend();
    suspended = true;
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
    const qint64 queuedBytes = qMax<qint64>(sink->bufferSize() - sink->bytesFree(), 0) + qint64(carry.size());
    return queuedBytes / qMax(format.bytesPerFrame(), 1);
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
    const qint64 free = sink->bytesFree();
    if (free <= 0)
        return;
    const qint64 frameBytes = format.bytesPerFrame();
    if (counters.firstWriteNs >= 0 && free >= sink->bufferSize() && !decoder->finished())
        ++counters.underruns;
    qint64 room = free - qint64(carry.size());
    const qint64 wanted = room / frameBytes;
    if (wanted > 0) {
        samples.resize(size_t(wanted * format.channelCount()));
        const qint64 got = decoder->pull(samples.data(), wanted);
        qint64 frames = got;
        // While the decoder is behind the device is given silence rather than nothing, so that
        // it keeps its clock running; nothing is given only once the sound has ended.
        if (got < wanted && !decoder->finished()) {
            std::fill(samples.begin() + got * format.channelCount(), samples.end(), 0.0f);
            frames = wanted;
        }
        if (frames > 0)
            convert(frames);
    }
    if (carry.empty())
        return;
    const qint64 offered = qMin<qint64>(qint64(carry.size()), free);
    const qint64 taken = stream->write(carry.data(), offered);
    if (taken > 0) {
        carry.erase(carry.begin(), carry.begin() + taken);
        if (counters.firstWriteNs < 0)
            counters.firstWriteNs = NullOutput::steadyClock()();
    }
    underflows->counting.store(counters.firstWriteNs >= 0 && !decoder->finished());
}

AudioOutputStats SinkOutput::stats() const
{
    AudioOutputStats now = counters;
    now.serverUnderflows = underflows->count.load();
    return now;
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
