#include "AudioPlayer.h"

#include "AudioFile.h"
#include "AudioPreview.h"
#include "NullOutput.h"
#include "PlaybackDecoder.h"
#include "ServerRetry.h"
#include "SinkOutput.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// How often the player checks for the end and feeds the null output.
constexpr int kTickMs = 20;
// A device that never reports its buffer drained still ends the sound after this much extra.
constexpr qint64 kDrainGraceMs = 500;

qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

bool AudioPlayer::canPlay(const QString &path)
{
    return canPreview(path);
}

std::unique_ptr<AudioPlayer> AudioPlayer::create(const QString &path, QString *error)
{
    return create(path, Options{}, error);
}

std::unique_ptr<AudioPlayer> AudioPlayer::create(const QString &path, const Options &options, QString *error)
{
    // Playback starts from what the header states; a lossy file's true length is counted beside
    // it, so that Space is heard at once even for a long file that must be decoded to count.
    AudioBuffer first;
    std::unique_ptr<AudioFile> file = openPreview(path, first, error, AudioFile::Length::Stated);
    if (!file)
        return nullptr;
    std::unique_ptr<AudioPlayer> player(new AudioPlayer);
    player->options = options;
    player->decoder = std::make_shared<PlaybackDecoder>(std::move(file), first);
    AudioPlayer *self = player.get();
    // The decoder joins the counting thread before the player's QObject part goes away, so the
    // queued call always finds it alive or is dropped with it.
    player->decoder->countLength(path, [self] {
        QMetaObject::invokeMethod(self, [self] { emit self->durationChanged(); }, Qt::QueuedConnection);
    });
    player->timer = new QTimer(player.get());
    player->timer->setInterval(kTickMs);
    connect(player->timer, &QTimer::timeout, player.get(), &AudioPlayer::tick);
    return player;
}

AudioPlayer::~AudioPlayer()
{
    // The output pulls from the decoder: it goes first.
    delete output;
    output = nullptr;
}

ServerRetry &AudioPlayer::retry() const
{
    return options.retry ? *options.retry : ServerRetry::shared();
}

QAudioDevice AudioPlayer::pickDevice()
{
    chosenMissing = false;
    if (!options.deviceId.isEmpty()) {
        const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
        for (const QAudioDevice &device : devices) {
            if (device.id() == options.deviceId)
                return device;
        }
        chosenMissing = true;
    }
    return QMediaDevices::defaultAudioOutput();
}

void AudioPlayer::makeOutput()
{
    outputIsDevice = false;
    outputDeviceId.clear();
    if (options.useDevice && retry().mayTry()) {
        const QAudioDevice device = pickDevice();
        if (std::unique_ptr<SinkOutput> sink = SinkOutput::create(decoder.get(), device)) {
            output = sink.release();
            output->setParent(this);
            outputIsDevice = true;
            outputDeviceId = device.id();
            // Queued, so the sink is not inside its own code when it goes; a report from an
            // output that has since been replaced is ignored.
            connect(output, &AudioOutput::failed, this, [this, from = QPointer<AudioOutput>(output)] {
                if (from && from == output)
                    outputFailed();
            }, Qt::QueuedConnection);
        }
    }
    if (!output)
        output = new NullOutput(decoder.get(), options.clock, this);
    output->setVolume(level);
}

void AudioPlayer::outputFailed()
{
    if (!outputIsDevice || !output)
        return;
    // Carry on silently from where the listener was.
    retry().failed();
    const qint64 at = positionFrames();
    delete output;
    output = new NullOutput(decoder.get(), options.clock, this);
    outputIsDevice = false;
    outputDeviceId.clear();
    decoder->seek(at);
    if (playing)
        output->start();
}

bool AudioPlayer::usesDevice() const
{
    return output && outputIsDevice;
}

QByteArray AudioPlayer::deviceId() const
{
    return usesDevice() ? outputDeviceId : QByteArray();
}

bool AudioPlayer::chosenDeviceMissing() const
{
    return chosenMissing;
}

AudioOutputStats AudioPlayer::outputStats() const
{
    return output ? output->stats() : AudioOutputStats{};
}

bool AudioPlayer::play()
{
    if (playing)
        return true;
    if (span) {
        const qint64 at = positionFrames();
        if (at < span->start || at >= span->end)
            restartAt(span->start);
    }
    decoder->start();
    if (!output)
        makeOutput();
    if (!output->start()) {
        if (!outputIsDevice)
            return false;
        retry().failed();
        delete output;
        output = nullptr;
        outputIsDevice = false;
        outputDeviceId.clear();
        output = new NullOutput(decoder.get(), options.clock, this);
        output->setVolume(level);
        output->start();
    } else if (outputIsDevice) {
        retry().succeeded();
    }
    playing = true;
    drainStartedMs = -1;
    timer->start();
    return true;
}

void AudioPlayer::pause()
{
    if (!playing)
        return;
    output->pause();
    playing = false;
    timer->stop();
}

void AudioPlayer::stop()
{
    timer->stop();
    playing = false;
    if (!output)
        return;
    const qint64 unheard = output->pendingFrames();
    const qint64 at = positionFrames();
    delete output;
    output = nullptr;
    outputIsDevice = false;
    outputDeviceId.clear();
    if (unheard > 0)
        decoder->seek(at);
}

bool AudioPlayer::isPlaying() const
{
    return playing;
}

qint64 AudioPlayer::positionFrames() const
{
    const qint64 unheard = output ? output->pendingFrames() : 0;
    return qMax<qint64>(decoder->position() - unheard, 0);
}

double AudioPlayer::currentTime() const
{
    return double(positionFrames()) / decoder->sampleRate();
}

void AudioPlayer::setCurrentTime(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    const double frame = std::clamp(seconds * decoder->sampleRate(), 0.0, double(decoder->length()));
    decoder->seek(qint64(std::llround(frame)));
    if (output)
        output->discard();
    drainStartedMs = -1;
}

double AudioPlayer::duration() const
{
    return double(decoder->length()) / decoder->sampleRate();
}

bool AudioPlayer::durationExact() const
{
    return decoder->lengthExact();
}

double AudioPlayer::volume() const
{
    return level;
}

void AudioPlayer::setVolume(double volume)
{
    level = std::clamp(volume, 0.0, 1.0);
    if (output)
        output->setVolume(level);
}

int AudioPlayer::numberOfLoops() const
{
    return loops;
}

void AudioPlayer::setNumberOfLoops(int count)
{
    loops = count < 0 ? -1 : count;
    decoder->setLoops(loops);
}

qint64 AudioPlayer::startFrame() const
{
    return span ? span->start : 0;
}

void AudioPlayer::restartAt(qint64 frame)
{
    if (span)
        decoder->setRange(span->start, span->end, frame);
    else
        decoder->setRange(0, -1, frame);
    if (output)
        output->discard();
    drainStartedMs = -1;
}

bool AudioPlayer::setRange(qint64 start, qint64 end)
{
    start = std::max<qint64>(start, 0);
    if (decoder->lengthExact())
        end = std::min(end, decoder->length());
    if (end <= start)
        return false;
    span = Range{start, end};
    restartAt(start);
    return true;
}

void AudioPlayer::clearRange()
{
    if (!span)
        return;
    // Re-decoded from the frame being heard now, so playback carries on past the old end.
    const qint64 at = positionFrames();
    span.reset();
    restartAt(at);
}

std::optional<AudioPlayer::Range> AudioPlayer::range() const
{
    return span;
}

double AudioPlayer::gain() const
{
    return sampleGain;
}

void AudioPlayer::setGain(double gain)
{
    if (!std::isfinite(gain) || gain < 0)
        return;
    sampleGain = gain;
    decoder->setGain(float(gain));
}

void AudioPlayer::tick()
{
    if (!playing || !output)
        return;
    output->pump();
    if (!decoder->finished())
        return;
    const qint64 unheard = output->pendingFrames();
    if (drainStartedMs < 0) {
        drainStartedMs = nowMs();
        drainGraceMs = qint64(double(unheard) * 1000.0 / decoder->sampleRate()) + kDrainGraceMs;
    }
    if (unheard == 0 || nowMs() - drainStartedMs > drainGraceMs)
        reachEnd();
}

void AudioPlayer::reachEnd()
{
    timer->stop();
    playing = false;
    output->pause();
    // Like the platform player: after the end the position is back at the start (of the range).
    decoder->seek(startFrame());
    output->discard();
    drainStartedMs = -1;
    emit finished();
}
