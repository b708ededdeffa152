#include "SinkOutput.h"

#include "PlaybackDecoder.h"

#include <QAudioSink>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The sink's pull side: hands out decoded frames in the sink's sample format. While the
// decoder is behind it hands out silence rather than nothing, because a sink that is given
// nothing goes idle; nothing is given only once the file has ended.
class PlaybackSource : public QIODevice {
public:
    PlaybackSource(PlaybackDecoder *d, const QAudioFormat &f, QObject *parent)
        : QIODevice(parent), decoder(d), format(f)
    {
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return decoder->finished() ? 0 : 1 << 16; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int channels = decoder->channelCount();
        const qint64 frameBytes = format.bytesPerFrame();
        const qint64 wanted = maxSize / frameBytes;
        if (wanted <= 0)
            return 0;
        const bool asFloat = format.sampleFormat() == QAudioFormat::Float;
        float *out = asFloat ? reinterpret_cast<float *>(data) : nullptr;
        if (!asFloat) {
            scratch.resize(size_t(wanted * channels));
            out = scratch.data();
        }
        const qint64 got = decoder->pull(out, wanted);
        qint64 frames = got;
        if (got < wanted && !decoder->finished()) {
            std::fill(out + got * channels, out + wanted * channels, 0.0f);
            frames = wanted;
        }
        if (!asFloat) {
            auto *pcm = reinterpret_cast<qint16 *>(data);
            for (qint64 i = 0; i < frames * channels; ++i)
                pcm[i] = qint16(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
        }
        return frames * frameBytes;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    PlaybackDecoder *decoder;
    QAudioFormat format;
    std::vector<float> scratch;
};

} // namespace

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

SinkOutput::SinkOutput(PlaybackDecoder *d, const QAudioDevice &device, const QAudioFormat &f)
    : decoder(d), format(f)
{
    sink = new QAudioSink(device, format, this);
    source = new PlaybackSource(decoder, format, this);
    source->open(QIODevice::ReadOnly);
    connect(sink, &QAudioSink::stateChanged, this, &SinkOutput::stateChanged);
}

SinkOutput::~SinkOutput()
{
    disconnect(sink, nullptr, this, nullptr);
    sink->stop();
}

bool SinkOutput::start()
{
    if (started && sink->state() == QAudio::SuspendedState) {
        sink->resume();
    } else if (!started || sink->state() == QAudio::StoppedState) {
        sink->start(source);
        started = true;
    }
    // A sink that cannot open its device fails without a word: only error() tells.
    const QAudio::Error error = sink->error();
    return error == QAudio::NoError || error == QAudio::UnderrunError;
}

void SinkOutput::pause()
{
    if (sink->state() == QAudio::ActiveState || sink->state() == QAudio::IdleState)
        sink->suspend();
}

void SinkOutput::discard()
{
    // Restarting drops what the device still holds from before the seek.
    if (!started)
        return;
    const bool suspended = sink->state() == QAudio::SuspendedState;
    disconnect(sink, nullptr, this, nullptr);
    sink->stop();
    connect(sink, &QAudioSink::stateChanged, this, &SinkOutput::stateChanged);
    started = false;
    if (!suspended)
        start();
}

void SinkOutput::setVolume(double volume)
{
    sink->setVolume(volume);
}

qint64 SinkOutput::pendingFrames() const
{
    if (!started || sink->state() == QAudio::StoppedState)
        return 0;
    const qint64 bytes = qMax<qint64>(sink->bufferSize() - sink->bytesFree(), 0);
    return bytes / qMax(format.bytesPerFrame(), 1);
}

void SinkOutput::stateChanged()
{
    const QAudio::Error error = sink->error();
    if (sink->state() == QAudio::StoppedState && error != QAudio::NoError && error != QAudio::UnderrunError)
        emit failed();
}
