// Store benchmarks: a synthetic library.json of N sounds, the time to load it, to make one change, and to fold.
#include "AudioLibrary.h"
#include "BenchCommand.h"
#include "JsonReader.h"
#include "StateCoding.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUuid>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/resource.h>

namespace {

// CPU time of this process: the machine may be shared, so wall time alone can mislead.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

const QStringList categories{QStringLiteral("转场与掠过"), QStringLiteral("自然与环境"), QStringLiteral("拟音与动作"),
                             QStringLiteral("界面与提示"), QStringLiteral("武器与冲击"), QStringLiteral("待试听")};
const QStringList places{QStringLiteral("城市街道"), QStringLiteral("森林清晨"), QStringLiteral("地铁站台"),
                         QStringLiteral("海边礁石"), QStringLiteral("Studio B"), QStringLiteral("厨房")};
const QStringList words{QStringLiteral("whoosh"), QStringLiteral("雨声"), QStringLiteral("脚步"), QStringLiteral("impact"),
                        QStringLiteral("门铃"), QStringLiteral("风"), QStringLiteral("click"), QStringLiteral("掠过")};

AudioState makeState(int count)
{
    QRandomGenerator random(42);
    // The facts a scan learns come from a generator of their own, so names and records stay
    // those of earlier libraries of the same size.
    QRandomGenerator factsRandom(43);
    const QString format = QStringLiteral("WAV");
    const QString codec = QStringLiteral("pcm_s24le");
    AudioState state;
    state.settings.folders = {QStringLiteral("/home/设计师/音效库"), QStringLiteral("/media/素材盘/Field Recordings")};
    state.settings.watchDownloads = true;
    state.settings.revision = 7;
    ScanRule rule;
    rule.label = QStringLiteral("镜头转场");
    rule.category = categories.at(0);
    rule.nameContains = QStringList{QStringLiteral("whoosh"), QStringLiteral("掠过")};
    state.settings.rules = {rule};

    state.items.reserve(count);
    state.records.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString category = categories.at(i % categories.size());
        const QString word = words.at(random.bounded(words.size()));
        const QString name = QStringLiteral("%1_%2_%3.wav").arg(word, places.at(i % places.size())).arg(i, 6, 10, QLatin1Char('0'));
        const QString path = QStringLiteral("/home/设计师/音效库/%1/%2/%3").arg(category).arg(i / 500).arg(name);
        Sound sound{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name.chopped(4), path,
                    i % 3 ? QStringLiteral("音效库") : QStringLiteral("下载"), category,
                    i % 4 ? QStringList{word} : QStringList{word, QStringLiteral("常用转场")}, {}};
        if (i % 50 == 0)
            sound.alternates.append(QStringLiteral("/media/素材盘/备份/") + name);
        // The folder below the scan folder, as its path says; a length, a format and now and
        // then a description, as sets from sound-effect libraries carry.
        sound.facts.folder = QStringLiteral("%1/%2").arg(category).arg(i / 500);
        sound.facts.duration = 0.05 + factsRandom.generateDouble() * 30.0;
        sound.facts.format = format;
        sound.facts.codec = codec;
        sound.facts.sampleRate = 48000;
        sound.facts.channels = 1 + int(factsRandom.bounded(2));
        sound.facts.bitDepth = 24;
        if (i % 3 == 0)
            sound.facts.text = QStringLiteral("DESCRIPTION: %1 %2, take %3").arg(word, places.at(i % places.size())).arg(i % 7 + 1);
        state.items.append(sound);

        ScanRecord record;
        record.stamp.size = 300000 + random.bounded(3000000);
        record.stamp.modified = 700000000.0 + random.generateDouble() * 1e8;
        if (i % 2)
            record.stamp.created = record.stamp.modified - random.bounded(100000) - 0.123456789;
        if (i % 5 == 0)
            record.stamp.tags = QStringList{QStringLiteral("拟音")};
        QString digest;
        for (int k = 0; k < 4; ++k)
            digest += QStringLiteral("%1").arg(random.generate64(), 16, 16, QLatin1Char('0'));
        record.digest = digest;
        record.revision = 7;
        record.baseCategory = category;
        record.derivedTags = QStringList{};
        state.records.insert(path, record);
    }

    for (int r = 0; r < AudioState::maxReports; ++r) {
        ScanReport report;
        report.started = 760000000.0 + r * 3600.25;
        report.finished = report.started + 12.5;
        report.trigger = r % 2 ? QStringLiteral("下载监测") : QStringLiteral("手动扫描");
        report.folders = state.settings.folders;
        report.scanned = count;
        report.added = 500;
        for (const QString &category : categories)
            report.byCategory.insert(category, count / categories.size());
        for (int l = 0; l < ScanReport::maxDetails + 20; ++l) {
            const Sound &sound = state.items.at((r * 977 + l) % count);
            report.add(sound.path, l % 37 ? QStringLiteral("已收录") : QStringLiteral("失败"),
                       sound.category + QStringLiteral(" · 规则：镜头转场"), l % 37 == 0);
        }
        state.recentReports.append(report);
    }
    return state;
}

const BenchCommand makeLibrary("make-library", "FILE N", [](const QStringList &args) {
    if (args.size() != 2)
        return 2;
    const AudioState state = makeState(args.at(1).toInt());
    QElapsedTimer timer;
    timer.start();
    const QByteArray bytes = encodeState(state);
    const double seconds = timer.nsecsElapsed() / 1e9;
    QFile file(args.at(0));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(0)));
        return 1;
    }
    std::printf("sounds=%lld bytes=%lld\n", qlonglong(state.items.size()), qlonglong(bytes.size()));
    printSeconds(seconds);
    return 0;
});

// The store's load: the file read and decoded as AudioLibrary reads it, in pieces when it is large.
const BenchCommand load("load", "FILE", [](const QStringList &args) {
    if (args.size() != 1)
        return 2;
    if (qEnvironmentVariableIsSet("QUORL_BENCH_PARSE_ONLY")) {
        QByteArray bytes;
        int errorNumber = 0;
        if (!JsonReader::readFile(args.at(0), &bytes, &errorNumber)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(0)));
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuSeconds();
        JsonReader reader;
        QString error;
        reader.parse(bytes, &error);
        std::printf("parse_seconds=%.6f cpu_seconds=%.6f\n", timer.nsecsElapsed() / 1e9, cpuSeconds() - cpuStart);
    }
    // Page faults and system time beside the times: on a virtual machine first-touch faults cost
    // several microseconds each and can outweigh the decoding.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuSeconds();
    QString error;
    int errorNumber = 0;
    const std::optional<AudioState> state = readState(args.at(0), &error, &errorNumber);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const auto systemSeconds = [](const rusage &usage) {
        return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    };
    if (!state) {
        std::fprintf(stderr, "%s\n", errorNumber ? std::strerror(errorNumber) : qPrintable(error));
        return 1;
    }
    std::printf("sounds=%lld records=%lld reports=%lld cpu_seconds=%.6f system_seconds=%.6f minor_faults=%ld "
                "rss_mb=%.1f peak_rss_mb=%.1f\n",
                qlonglong(state->items.size()), qlonglong(state->records.size()),
                qlonglong(state->recentReports.size()), cpu, systemSeconds(after) - systemSeconds(before),
                after.ru_minflt - before.ru_minflt, residentMegabytes(), peakResidentMegabytes());
    printSeconds(seconds);
    return 0;
});

// A library with a journal, ready for changes: a library.json of an older version (no journal
// generation) is folded once first, as its first change would be. FILE is rewritten: give a copy.
std::unique_ptr<AudioLibrary> openForChanges(const QString &file)
{
    auto library = std::make_unique<AudioLibrary>(Catalog{}, file, QString());
    if (!library->canSave()) {
        std::fprintf(stderr, "%s\n", qPrintable(library->warning().value_or(QString())));
        return nullptr;
    }
    if (library->storePosition().generation.isEmpty()) {
        QElapsedTimer timer;
        timer.start();
        if (!library->save(library->state())) {
            std::fprintf(stderr, "%s\n", qPrintable(library->warning().value_or(QString())));
            return nullptr;
        }
        std::printf("first_fold_seconds=%.3f\n", timer.nsecsElapsed() / 1e9);
    }
    // Every fold leaves a snapshot, written in the background; the figures are of the library at
    // rest, not of that write going on beside them.
    library->waitForSnapshot();
    library->waitUntilWriterIdle();
    return library;
}

// What a download makes: one new sound at the end of the list, its record, and the pass's report at
// the front of the history.
SaveQueue::Edit downloadEdit(int number)
{
    return [number](AudioState &next) {
        const QString name = QStringLiteral("下载_门铃_%1").arg(number);
        const QString path = QStringLiteral("/home/设计师/下载/%1.wav").arg(name);
        Sound sound{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name, path, QStringLiteral("下载"),
                    QStringLiteral("待试听"), {}, {}};
        sound.facts.duration = 2.5;
        sound.facts.format = QStringLiteral("WAV");
        sound.facts.codec = QStringLiteral("pcm_s16le");
        sound.facts.sampleRate = 44100;
        sound.facts.channels = 2;
        sound.facts.bitDepth = 16;
        sound.facts.folder = QString();
        next.items.append(sound);
        ScanRecord record;
        record.stamp = FileStamp{441044, 788000000.5, 788000000.25, {}};
        record.digest = QString(64, QLatin1Char('a'));
        record.revision = next.settings.revision;
        record.baseCategory = QStringLiteral("待试听");
        record.derivedTags = QStringList{};
        next.records.insert(path, record);
        ScanReport report;
        report.started = 788000001.0;
        report.finished = 788000001.5;
        report.trigger = QStringLiteral("下载监测");
        report.folders = {QStringLiteral("/home/设计师/下载")};
        report.scanned = 1;
        report.added = 1;
        report.byCategory.insert(QStringLiteral("待试听"), 1);
        report.add(path, QStringLiteral("已收录"), QStringLiteral("待试听"), false);
        next.recentReports.prepend(report);
        while (next.recentReports.size() > AudioState::maxReports)
            next.recentReports.removeLast();
        return std::optional<QString>();
    };
}

// One change as a download makes it, through the library's one path for changes: the bytes it
// appends, the writer thread's time for it, and the time from the change to its done (the main
// thread's part of it is the queue's: the pass's own copying happened on its thread).
const BenchCommand change("change", "FILE (rewritten: give a copy)", [](const QStringList &args) {
    if (args.size() != 1)
        return 2;
    std::unique_ptr<AudioLibrary> library = openForChanges(args.at(0));
    if (!library)
        return 1;
    // The pass builds its lists on its own thread, from a copy of the state: here before the clock
    // starts. The change then takes them, as the end of a pass does.
    AudioState passed = library->state();
    downloadEdit(1)(passed);
    bool saved = false;
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    library->change(
        [passed](AudioState &next) {
            next.items = passed.items;
            next.records = passed.records;
            next.recentReports = passed.recentReports;
            return std::optional<QString>();
        },
        [&](bool written) {
            saved = written;
            done = true;
        });
    library->waitForWrites();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!done || !saved) {
        std::fprintf(stderr, "%s\n", qPrintable(library->warning().value_or(QString())));
        return 1;
    }
    std::printf("sounds=%lld bytes=%lld writer_seconds=%.6f journal_bytes=%lld\n", qlonglong(library->state().items.size()),
                qlonglong(library->saveQueue().lastWriteBytes()), library->saveQueue().lastWriteSeconds(),
                qlonglong(library->storePosition().journalBytes));
    printSeconds(seconds);
    // The quit's fold is not part of the change.
    std::fflush(stdout);
    return 0;
});

// A fold: the journal (here one change) written into a new library.json, streamed, as the size
// limit, an idle minute or the quit make it. Peak memory is the load's and the fold's together.
const BenchCommand save("save", "FILE (rewritten: give a copy)", [](const QStringList &args) {
    if (args.size() != 1)
        return 2;
    std::unique_ptr<AudioLibrary> library = openForChanges(args.at(0));
    if (!library)
        return 1;
    library->change(downloadEdit(2));
    // The change's copies of the list and the table (its edit's) are freed on the writer thread
    // once it is written: the fold starts from the state alone, as it does after an idle minute.
    library->waitUntilWriterIdle();
    const double loadedPeak = peakResidentMegabytes();
    const double rssBefore = residentMegabytes();
    // The peak from here on is the fold's (VmHWM starts again from the resident size).
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    const bool peakReset = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    clearRefs.close();
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuSeconds();
    // The quit's fold: the library goes, and with it the journal into library.json.
    library.reset();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    const qint64 bytes = QFileInfo(args.at(0)).size();
    std::printf("bytes=%lld cpu_seconds=%.6f rss_before_mb=%.1f peak_rss_mb=%.1f%s load_peak_rss_mb=%.1f\n",
                qlonglong(bytes), cpu, rssBefore, peakResidentMegabytes(), peakReset ? "" : " (with the load's)", loadedPeak);
    printSeconds(seconds);
    return 0;
});

} // namespace
