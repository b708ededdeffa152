// Quitting during a pass: a library scans a folder of small WAV files and is destroyed once the pass
// has reported its first files, as the window's quit destroys it. Measured: the time from the stop
// request to the joined pass thread (the pass's helpers are joined inside it), and the whole
// destruction of the library. The figure is the slowest stop of the rounds: quitting must never wait
// for the pass.
#include "AudioLibrary.h"
#include "BenchCommand.h"
#include "WavWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int rounds = 5;

bool writeFiles(const QString &folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        // Every file a different length, so that no two share a size and the pass reads each once.
        const qint64 frames = 400 + i;
        const double frequency = 110.0 + i % 997;
        const bool written = WavWriter::write(QStringLiteral("%1/%2.wav").arg(folder).arg(i, 5, 10, QLatin1Char('0')),
                                              {8000, 1, WavWriter::Encoding::Int16}, frames,
                                              [frequency](int, qint64 frame) {
                                                  return float(0.25 * std::sin(2.0 * M_PI * frequency * double(frame) / 8000.0));
                                              });
        if (!written)
            return false;
    }
    return true;
}

int quitDuringPass(const QStringList &args)
{
    int files = 3000;
    if (!args.isEmpty()) {
        bool ok = false;
        files = args.first().toInt(&ok);
        if (!ok || files < 100 || args.size() > 1) {
            std::fprintf(stderr, "usage: quorl-bench quit-during-pass [FILES, at least 100]\n");
            return 2;
        }
    }
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("Sounds"));
    if (!scratch.isValid() || !writeFiles(folder, files)) {
        std::fprintf(stderr, "could not write the files\n");
        return 1;
    }

    double slowestStop = 0;
    double slowestDestruction = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString store = scratch.filePath(QStringLiteral("state-%1/library.json").arg(round));
        auto *library = new AudioLibrary(Catalog{}, store, scratch.filePath(QStringLiteral("Downloads")));
        QEventLoop loop;
        qint64 scanned = 0;
        QObject::connect(library, &AudioLibrary::scanProgressed, &loop, [&](qint64 count) {
            scanned = count;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        library->addFolders({folder});
        loop.exec();
        const std::shared_ptr<const PassControl> control = library->passControl();
        if (scanned == 0 || !control || !library->busy()) {
            std::fprintf(stderr, "the pass reported no progress\n");
            delete library;
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        delete library;
        const double destruction = double(timer.nsecsElapsed()) / 1e9;
        const double stop = double(control->stopToJoinedNanoseconds()) / 1e9;
        std::printf("round=%d scanned_before_quit=%lld files_begun_after_stop=%lld stop_to_joined_ms=%.3f "
                    "destruction_ms=%.3f\n",
                    round + 1, (long long)scanned, (long long)(control->filesBegun() - control->filesBegunAtStop()),
                    stop * 1e3, destruction * 1e3);
        slowestStop = std::max(slowestStop, stop);
        slowestDestruction = std::max(slowestDestruction, destruction);
    }
    std::printf("files=%d rounds=%d slowest_destruction_ms=%.3f\n", files, rounds, slowestDestruction * 1e3);
    printSeconds(slowestStop);
    return 0;
}

const BenchCommand command("quit-during-pass", "[FILES]", quitDuringPass);

} // namespace
