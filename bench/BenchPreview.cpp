#include "AudioPlayer.h"
#include "BenchCommand.h"
#include "NullOutput.h"
#include "PrivateSoundServer.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Runs the event loop until the player finishes (or `limitMs` passes).
void playThrough(AudioPlayer &player, int limitMs)
{
    QEventLoop loop;
    QObject::connect(&player, &AudioPlayer::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// The standard load for previews: two busy loops per core, for as long as it exists.
class BusyLoops {
public:
    BusyLoops()
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < 2 * cores; ++i) {
            loops.emplace_back([this] {
                volatile unsigned long spins = 0;
                while (!stop.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
        }
    }
    ~BusyLoops()
    {
        stop.store(true);
        for (std::thread &loop : loops)
            loop.join();
    }
    int count() const { return int(loops.size()); }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
};

// From "Space" (creating the player and starting it, as the window does) to the first frames
// handed to the sound server, over ROUNDS previews of each FILE played to their end, and the
// underruns per minute of preview: feeds that found the server had played all it was given. Runs
// against a private PulseAudio server with a null sink (a private PipeWire with --pipewire) unless
// --system-server is given; --load runs two busy loops per core beside it.
int previewLatency(const QStringList &arguments)
{
    QStringList files = arguments;
    const bool systemServer = files.removeAll(QStringLiteral("--system-server")) > 0;
    const bool loaded = files.removeAll(QStringLiteral("--load")) > 0;
    const PrivateSoundServer::Kind kind = files.removeAll(QStringLiteral("--pipewire")) > 0
                                              ? PrivateSoundServer::Kind::PipeWire
                                              : PrivateSoundServer::Kind::PulseAudio;
    int rounds = 10;
    if (files.size() >= 2 && files.first().startsWith(QStringLiteral("--rounds="))) {
        rounds = qMax(1, files.takeFirst().mid(9).toInt());
    }
    if (files.isEmpty())
        return 2;
    QTemporaryDir folder;
    std::unique_ptr<PrivateSoundServer> server;
    if (!systemServer) {
        server = std::make_unique<PrivateSoundServer>(folder.path(), PrivateSoundServer::Sink{}, kind);
        QString error;
        if (!server->start(&error)) {
            std::fprintf(stderr, "no sound server: %s\n", qPrintable(error));
            return 1;
        }
        server->useFromThisProcess();
    }
    // The first touch connects Qt to the server; the window does this once at start.
    QElapsedTimer connectTimer;
    connectTimer.start();
    const bool hasDevice = !QMediaDevices::defaultAudioOutput().isNull();
    std::printf("connect_ms=%.3f device=%d\n", double(connectTimer.nsecsElapsed()) / 1e6, int(hasDevice));

    std::unique_ptr<BusyLoops> load;
    if (loaded)
        load = std::make_unique<BusyLoops>();
    std::printf("busy_loops=%d\n", load ? load->count() : 0);

    std::vector<double> firstWrites;
    int underruns = 0;
    double previewSeconds = 0;
    double bufferMs = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &file : files) {
            const qint64 space = NullOutput::steadyClock()();
            std::unique_ptr<AudioPlayer> player = AudioPlayer::create(file);
            if (!player || !player->play()) {
                std::fprintf(stderr, "cannot play %s\n", qPrintable(file));
                return 1;
            }
            if (!player->usesDevice()) {
                std::fprintf(stderr, "no audio device for %s\n", qPrintable(file));
                return 1;
            }
            const AudioOutputStats started = player->outputStats();
            firstWrites.push_back(ms(started.firstWriteNs - space));
            playThrough(*player, 30000);
            const AudioOutputStats ended = player->outputStats();
            underruns += ended.underruns;
            previewSeconds += player->duration();
            const double thisBufferMs = 1000.0 * double(ended.bufferFrames) / qMax(ended.sampleRate, 1);
            bufferMs = std::max(bufferMs, thisBufferMs);
            std::printf("file=%s first_write_ms=%.3f buffer_ms=%.1f underruns=%d\n", qPrintable(file),
                        firstWrites.back(), thisBufferMs, ended.underruns);
        }
    }
    load.reset();
    std::vector<double> sorted = firstWrites;
    std::sort(sorted.begin(), sorted.end());
    const double minutes = previewSeconds / 60.0;
    std::printf("previews=%zu preview_minutes=%.2f first_write_median_ms=%.3f first_write_max_ms=%.3f buffer_ms=%.1f "
                "underruns=%d underruns_per_minute=%.1f\n",
                sorted.size(), minutes, sorted[sorted.size() / 2], sorted.back(), bufferMs, underruns,
                underruns / minutes);
    printSeconds(sorted.back() / 1000.0);
    return underruns == 0 ? 0 : 1;
}

const BenchCommand previewLatencyCommand("preview-latency", "[--system-server | --pipewire] [--load] [--rounds=N] FILE...", previewLatency);

} // namespace
