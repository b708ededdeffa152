#include "AudioEncoder.h"
#include "AudioFile.h"
#include "BenchCommand.h"
#include "ClipDrag.h"
#include "ClipExport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// SECONDS of a source from one second in (the decoder seeks there, as for a range in the middle
// of a sound), or from its start when it is shorter.
struct ClipSpan {
    qint64 start = 0;
    qint64 frames = 0;
};

std::optional<ClipSpan> clipSpan(const QString &source, double seconds)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(source);
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(source));
        return std::nullopt;
    }
    const qint64 rate = qint64(file->sampleRate());
    const qint64 frames = qint64(seconds * double(rate));
    return ClipSpan{std::min(rate, std::max<qint64>(file->length() - frames, 0)), frames};
}

// The time from the end of a drag gesture to a complete clip: exporting SECONDS of FILE from
// one second in (the decoder seeks there, as for a range in the middle of a sound), into a fresh
// cache each time, the median of five runs; then the same range again, reused.
int clip(const QStringList &args)
{
    if (args.size() != 2)
        return 2;
    const QString source = args[0];
    const std::optional<ClipSpan> span = clipSpan(source, args[1].toDouble());
    if (!span)
        return 1;
    const qint64 start = span->start;
    const qint64 frames = span->frames;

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

// The same, as the window drags a clip out: the export starts when the button goes down inside
// the selection, the drag starts once the export is done or after ClipDrag::kWaitMs, the pointer
// travels for GESTURE_MS more (0: dropped at once, the worst case), and then the drop target
// asks for the text/uri-list, which waits for the file to be complete. Prints the median time
// from that drop to the complete clip (the figure) and from the press, over five runs into
// fresh caches.
int clipDrag(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3)
        return 2;
    const QString source = args[0];
    const int gestureMs = args.size() == 3 ? args[2].toInt() : 0;
    const std::optional<ClipSpan> span = clipSpan(source, args[1].toDouble());
    if (!span)
        return 1;
    const qint64 start = span->start;
    const qint64 frames = span->frames;

    QTemporaryDir scratch;
    std::vector<double> afterDrop;
    std::vector<double> afterPress;
    for (int i = 0; i < 5; ++i) {
        ClipDrag drag;
        ClipCache cache;
        cache.folder = scratch.filePath(QStringLiteral("run%1").arg(i));
        drag.setCache(cache);
        QElapsedTimer press;
        press.start();
        drag.prepare(source, QStringLiteral("bench"), start, start + frames);
        std::unique_ptr<QMimeData> item(drag.mimeData());
        // What ClipDrag::drag does before QDrag::exec, then the pointer's way to the target.
        drag.waitForExport(ClipDrag::kWaitMs);
        QThread::msleep(static_cast<unsigned long>(gestureMs));
        QElapsedTimer drop;
        drop.start();
        const QList<QUrl> urls = item->urls();
        afterDrop.push_back(double(drop.nsecsElapsed()) / 1e9);
        afterPress.push_back(double(press.nsecsElapsed()) / 1e9);
        if (urls.size() != 1 || !QFileInfo(urls[0].toLocalFile()).isFile()) {
            std::fprintf(stderr, "no clip\n");
            return 1;
        }
    }
    std::sort(afterDrop.begin(), afterDrop.end());
    std::sort(afterPress.begin(), afterPress.end());
    std::printf("frames=%lld gesture_ms=%d press_to_answer=%.6f drop_to_complete_max=%.6f\n",
                static_cast<long long>(frames), gestureMs, afterPress[afterPress.size() / 2], afterDrop.back());
    printSeconds(afterDrop[afterDrop.size() / 2]);
    return 0;
}

// Sources of the other kinds a clip is cut from: 48 kHz stereo FLAC (16-bit clip), MP3 at
// 256 kb/s (decoded from its start, 24-bit clip) or 24-bit PCM WAV, of a tone with some noise.
int makeClipSource(const QStringList &args)
{
    if (args.size() != 3)
        return 2;
    AudioEncoder::Spec spec;
    spec.rate = 48000;
    spec.channels = 2;
    spec.frames = qint64(args[1].toDouble() * spec.rate);
    if (args[2] == QStringLiteral("flac")) {
        spec.muxer = "flac";
        spec.encoder = "flac";
        spec.sampleFormat = "s16";
    } else if (args[2] == QStringLiteral("mp3")) {
        spec.muxer = "mp3";
        spec.encoder = "libmp3lame";
        spec.bitRate = 256000;
    } else if (args[2] == QStringLiteral("wav24")) {
        spec.muxer = "wav";
        spec.encoder = "pcm_s24le";
    } else {
        return 2;
    }
    quint32 seed = 1;
    const QString error = AudioEncoder::write(args[0], spec, [&seed](int channel, qint64 frame) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.05;
        return float(0.5 * std::sin(2 * M_PI * (channel ? 331.0 : 440.0) * double(frame) / 48000.0) + noise);
    });
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    printSeconds(0);
    return 0;
}

const BenchCommand clipCommand("clip", "FILE SECONDS", clip);
const BenchCommand makeClipSourceCommand("make-clip-source", "FILE SECONDS flac|mp3|wav24", makeClipSource);
const BenchCommand clipDragCommand("clip-drag", "FILE SECONDS [GESTURE_MS]", clipDrag);

} // namespace
