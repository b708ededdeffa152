#include "AudioOverview.h"
#include "AudioPlayer.h"
#include "BenchCommand.h"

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
    const int rate = 48000;
    const qint64 frames = qint64(args[1].toDouble() * rate);
    QFile file(args[0]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    auto put = [](QByteArray &b, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray header = "RIFF";
    put(header, quint32(36 + frames * 4), 4);
    header += "WAVEfmt ";
    put(header, 16, 4);
    put(header, 1, 2);
    put(header, 2, 2);
    put(header, rate, 4);
    put(header, rate * 4, 4);
    put(header, 4, 2);
    put(header, 16, 2);
    header += "data";
    put(header, quint32(frames * 4), 4);
    file.write(header);
    QByteArray block;
    quint32 seed = 12345;
    double phase = 0;
    for (qint64 f = 0; f < frames; ++f) {
        phase += 2 * M_PI * (100.0 + 5000.0 * double(f) / double(frames)) / rate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.1;
        const auto l = qint16(std::lround((0.6 * std::sin(phase) + noise) * 32767));
        const auto r = qint16(std::lround((0.4 * std::cos(phase) - noise) * 32767));
        put(block, quint16(l), 2);
        put(block, quint16(r), 2);
        if (block.size() >= (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    printSeconds(0);
    return 0;
}

// Times the waveform overview of one file: the median of five runs.
int overview(const QStringList &args)
{
    if (args.size() != 1)
        return 2;
    std::vector<double> runs;
    std::optional<AudioOverview> result;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        result = audioOverview(args[0]);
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
const BenchCommand overviewCommand("overview", "FILE", overview);

} // namespace
