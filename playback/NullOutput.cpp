/*
 * Consumes decoded frames at clock speed and throws them away. Each pump turns the running time so
 * far into a number of frames due and pulls what is still missing, so pace depends on the clock
 * and not on how regularly pump is called.
 */
#include "NullOutput.h"

#include "PlaybackDecoder.h"

#include <chrono>

NullOutput::Clock NullOutput::steadyClock()
{
    return [] {
        using namespace std::chrono;
        return qint64(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
    };
}

NullOutput::NullOutput(PlaybackDecoder *d, Clock c, QObject *parent)
    : AudioOutput(parent), decoder(d), clock(c ? std::move(c) : steadyClock())
{
}

bool NullOutput::start()
{
    if (!running) {
        running = true;
        // Restarting from the present keeps time spent paused out of elapsed.
        last = clock();
    }
    return true;
}

void NullOutput::pause()
{
    pump();
    running = false;
}

void NullOutput::discard()
{
    pump();
    elapsed = 0;
    consumed = 0;
}

void NullOutput::pump()
{
    if (!running)
        return;
    const qint64 now = clock();
    elapsed += qMax<qint64>(now - last, 0);
    last = now;
    // Frames due by now; when the decoder fell behind, the rest is taken once it catches up.
    const qint64 due = qint64(double(elapsed) * decoder->sampleRate() / 1e9) - consumed;
    // With 20 ms elapsed at 48000 Hz and 500 frames consumed, 960 - 500 = 460 are due.
    qint64 left = due;
    while (left > 0) {
        const qint64 chunk = qMin<qint64>(left, 4096);
        scratch.resize(size_t(chunk * decoder->channelCount()));
        const qint64 got = decoder->pull(scratch.data(), chunk);
        consumed += got;
        left -= got;
        if (got < chunk)
            break;
    }
    if (decoder->finished())
        consumed += left;  // nothing more will come: time passes without frames
}
