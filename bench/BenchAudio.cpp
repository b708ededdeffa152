#include "AudioOverview.h"
#include "AudioPlayer.h"
#include "BenchCommand.h"
#include "WavWriter.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A 16-bit stereo WAV of the given length: a sweep with some noise, so nothing is constant.
int makeWav(const QStringList &args)
{
    if (args.size() != 2)
        return 2;
    const WavWriter::Format format{48000, 2, WavWriter::Encoding::Int16};
    const qint64 frames = qint64(args[1].toDouble() * format.rate);
    QFile file(args[0]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    file.write(WavWriter::header(format, frames));
    // The sweep's phase and the noise run on from frame to frame: made a block at a time.
    constexpr qint64 kBlock = 1 << 18;
    std::vector<float> left, right;
    quint32 seed = 12345;
    double phase = 0;
    for (qint64 start = 0; start < frames; start += kBlock) {
        const qint64 count = std::min(kBlock, frames - start);
        left.resize(size_t(count));
        right.resize(size_t(count));
        for (qint64 i = 0; i < count; ++i) {
            const qint64 f = start + i;
            phase += 2 * M_PI * (100.0 + 5000.0 * double(f) / double(frames)) / format.rate;
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.1;
            left[size_t(i)] = float(0.6 * std::sin(phase) + noise);
            right[size_t(i)] = float(0.4 * std::cos(phase) - noise);
        }
        file.write(WavWriter::samples(format, start, count, [&](int channel, qint64 frame) {
            return (channel == 0 ? left : right)[size_t(frame - start)];
        }));
    }
    printSeconds(0);
    return 0;
}

// Times the waveform overview of one file: the median of five runs. With --level the overview
// also measures loudness and true peak, as it does for level-matched previews.
int overview(const QStringList &arguments)
{
    QStringList args = arguments;
    const bool measured = args.removeAll(QStringLiteral("--level")) > 0;
    if (args.size() != 1)
        return 2;
    std::vector<double> runs;
    std::optional<AudioOverview> result;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        result = audioOverview(args[0], 280, measured ? OverviewLevel::measured : OverviewLevel::notMeasured);
        runs.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    if (!result) {
        std::fprintf(stderr, "no overview for %s\n", qPrintable(args[0]));
        return 1;
    }
    std::sort(runs.begin(), runs.end());
    std::printf("duration=%.3f peaks=%zu min=%.6f\n", result->duration, result->peaks.size(), runs.front());
    printSeconds(runs[runs.size() / 2]);
    return 0;
}

// Times the playability test (open, probe, first decoded block) that every scanned file takes.
int canPlay(const QStringList &args)
{
    if (args.size() != 1)
        return 2;
    const int rounds = 200;
    int playable = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        playable += AudioPlayer::canPlay(args[0]) ? 1 : 0;
    const double seconds = double(timer.nsecsElapsed()) / 1e9 / rounds;
    std::printf("playable=%d/%d per_call_ms=%.3f\n", playable, rounds, seconds * 1000);
    printSeconds(seconds);
    return 0;
}

const BenchCommand canPlayCommand("can-play", "FILE", canPlay);
const BenchCommand makeWavCommand("make-wav", "FILE SECONDS", makeWav);
const BenchCommand overviewCommand("overview", "FILE [--level]", overview);

} // namespace
