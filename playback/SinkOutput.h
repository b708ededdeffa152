#pragma once

#include "AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <memory>

class PlaybackDecoder;
class QAudioSink;
class QIODevice;

// Plays through a QAudioSink in pull mode.
class SinkOutput : public AudioOutput {
    Q_OBJECT

public:
    // Nothing when the device takes neither float nor 16-bit samples at the file's rate and channels.
    static std::unique_ptr<SinkOutput> create(PlaybackDecoder *decoder, const QAudioDevice &device);
    ~SinkOutput() override;

    bool start() override;
    void pause() override;
    void discard() override;
    void setVolume(double volume) override;
    qint64 pendingFrames() const override;

private:
    SinkOutput(PlaybackDecoder *decoder, const QAudioDevice &device, const QAudioFormat &format);
    void stateChanged();

    PlaybackDecoder *decoder;
    QAudioFormat format;
    QAudioSink *sink = nullptr;
    QIODevice *source = nullptr;
    bool started = false;
};
