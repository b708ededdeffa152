#include "AudioFile.h"
#include "BenchCommand.h"
#include "ClipExport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The time from the end of a drag gesture to a complete clip: exporting SECONDS of FILE from
// one second in (the decoder seeks there, as for a range in the middle of a sound), into a fresh
// cache each time, the median of five runs; then the same range again, reused.
int clip(const QStringList &args)
{
    if (args.size() != 2)
        return 2;
    const QString source = args[0];
    std::unique_ptr<AudioFile> file = AudioFile::open(source);
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(source));
        return 1;
    }
    const qint64 rate = qint64(file->sampleRate());
    const qint64 frames = qint64(args[1].toDouble() * double(rate));
    const qint64 start = std::min(rate, std::max<qint64>(file->length() - frames, 0));
    file.reset();

    QTemporaryDir scratch;
    std::vector<double> runs;
    ClipResult result;
    for (int i = 0; i < 5; ++i) {
        ClipCache cache;
        cache.folder = scratch.filePath(QStringLiteral("run%1").arg(i));
        QElapsedTimer timer;
        timer.start();
        result = exportClip(source, QStringLiteral("bench"), start, start + frames, cache);
        runs.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (!result.error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
    }
    ClipCache cache;
    cache.folder = QFileInfo(result.path).absolutePath();
    QElapsedTimer timer;
    timer.start();
    const ClipResult again = exportClip(source, QStringLiteral("bench"), start, start + frames, cache);
    const double reusedMs = double(timer.nsecsElapsed()) / 1e6;
    std::sort(runs.begin(), runs.end());
    std::printf("frames=%lld bytes=%lld reused=%d reused_ms=%.3f min=%.6f\n", static_cast<long long>(frames),
                static_cast<long long>(QFileInfo(result.path).size()), int(again.reused), reusedMs, runs.front());
    printSeconds(runs[runs.size() / 2]);
    return 0;
}

const BenchCommand clipCommand("clip", "FILE SECONDS", clip);

} // namespace
