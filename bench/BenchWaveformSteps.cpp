// Stepping down a list of long sounds as a user auditions with the arrow keys: the real window
// (offscreen) over a catalog of COUNT sounds of SECONDS each (MP3 at 256 kb/s, or 16-bit WAV),
// one row selected every 33 ms, as a held arrow key repeats, the window's event loop running in
// between.
// seconds= is the time from the last selection to its waveform being shown. Every sound is the
// same encoded file under its own name (a hard link), so the files cost one encode and no space.
#include "BenchCommand.h"

#include "AudioEncoder.h"
#include "BrowserLayout.h"
#include "BrowserTable.h"
#include "BrowserViews.h"
#include "BrowserWindow.h"
#include "Catalog.h"
#include "Controller.h"
#include "Fonts.h"
#include "LatestJob.h"
#include "PlaybackController.h"
#include "Appearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int kKeyRepeatMs = 33;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int waveformSteps(const QStringList &args)
{
    if (args.size() > 3) {
        std::fprintf(stderr, "usage: quorl-bench waveform-steps [SECONDS] [mp3|wav] [COUNT]\n");
        return 2;
    }
    const double seconds = args.size() > 0 ? args.at(0).toDouble() : 170.0;
    const QString format = args.size() > 1 ? args.at(1) : QStringLiteral("mp3");
    const int count = args.size() > 2 ? args.at(2).toInt() : 30;
    if (seconds <= 0 || count < 1 || (format != QStringLiteral("mp3") && format != QStringLiteral("wav")))
        return 2;

    QTemporaryDir scratch(QDir::homePath() + QStringLiteral("/steps-XXXXXX"));
    const QString first = scratch.filePath(QStringLiteral("step-1.") + format);
    AudioEncoder::Spec spec;
    spec.rate = 48000;
    spec.channels = 2;
    spec.frames = qint64(seconds * spec.rate);
    if (format == QStringLiteral("mp3")) {
        spec.muxer = "mp3";
        spec.encoder = "libmp3lame";
        spec.bitRate = 256000;
    } else {
        spec.muxer = "wav";
        spec.encoder = "pcm_s16le";
    }
    QElapsedTimer encoding;
    encoding.start();
    if (const QString error = AudioEncoder::write(first, spec); !error.isEmpty()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(first), qPrintable(error));
        return 1;
    }
    const double encodeSeconds = encoding.nsecsElapsed() / 1e9;

    Catalog catalog;
    catalog.categories = {{QStringLiteral("转场与掠过"), QStringLiteral("转场 掠过 whoosh")}};
    for (int i = 1; i <= count; ++i) {
        const QString path = scratch.filePath(QStringLiteral("step-%1.").arg(i) + format);
        if (i > 1 && ::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()) != 0) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(path));
            return 1;
        }
        Sound sound;
        sound.id = QStringLiteral("step-%1").arg(i);
        sound.name = QStringLiteral("Step %1").arg(i, 2, 10, QLatin1Char('0'));
        sound.path = path;
        sound.source = QStringLiteral("Bench");
        sound.category = catalog.categories.at(0).name;
        catalog.items.append(sound);
    }

    Fonts::installApplicationFont();
    Appearance::shared();
    // A check argument keeps the library from starting: no scan, no save.
    Controller controller(catalog, {QStringLiteral("--check-none")},
                          Controller::Storage{scratch.filePath(QStringLiteral("library.json")),
                                              scratch.filePath(QStringLiteral("Downloads"))});
    controller.start();
    QCoreApplication::processEvents();

    const QString last = catalog.items.constLast().id;
    int applied = 0;
    bool lastShown = false;
    QEventLoop waiting;
    QElapsedTimer sinceLast;
    double lastToWaveform = -1;
    QObject::connect(&controller.browser(), &BrowserWindow::overviewFinished, &waiting,
                     [&](const QString &id, bool shown) {
                         ++applied;
                         if (id != last)
                             return;
                         lastToWaveform = sinceLast.nsecsElapsed() / 1e9;
                         lastShown = shown;
                         waiting.quit();
                     });

    // One row per key repeat (about 30 a second), the window's event loop running in between.
    BrowserTable *results = controller.layout().views().results;
    QElapsedTimer stepping;
    const double cpuStart = threadSeconds();
    stepping.start();
    int row = 0;
    QTimer keys;
    keys.setInterval(kKeyRepeatMs);
    QObject::connect(&keys, &QTimer::timeout, &waiting, [&] {
        sinceLast.start();
        results->selectRow(row);
        if (++row == count) {
            keys.stop();
            waiting.quit();
        }
    });
    keys.start();
    waiting.exec();
    const double steppingSeconds = stepping.nsecsElapsed() / 1e9;
    const double steppingCpu = threadSeconds() - cpuStart;
    if (!controller.browser().selected() || controller.browser().selected()->id != last) {
        std::fprintf(stderr, "the last row did not select %s\n", qPrintable(last));
        return 1;
    }
    if (lastToWaveform < 0) {
        QTimer::singleShot(120000, &waiting, &QEventLoop::quit);
        waiting.exec();
    }
    if (lastToWaveform < 0 || !lastShown) {
        std::fprintf(stderr, "no waveform for %s\n", qPrintable(last));
        return 1;
    }
    const LatestJob::Counts decodes = controller.playback().overviewJob().counts();
    std::printf("files=%d seconds_each=%.1f format=%s encode_seconds=%.3f stepping_seconds=%.3f stepping_cpu=%.3f "
                "overviews_applied=%d decodes_finished=%d decodes_cancelled=%d\n",
                count, seconds, qPrintable(format), encodeSeconds, steppingSeconds, steppingCpu, applied,
                decodes.finished, decodes.cancelled);
    printSeconds(lastToWaveform);
    return 0;
}

const BenchCommand waveformStepsCommand("waveform-steps", "[SECONDS] [mp3|wav] [COUNT]", waveformSteps,
                                        BenchCommand::Application::widgets);

} // namespace
