// Scan benchmarks: synthetic trees of WAV files, a first pass and a pass over an unchanged tree.

#include "BenchCommand.h"

#include "AudioScanner.h"
#include "WavWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

QList<Category> benchCategories()
{
    QList<Category> list;
    for (const char *name : {"拟音与动作", "自然与环境", "提示与数字", "撞击与低频", "上升与反转", "转场与掠过",
                             "氛围与声效设计", "卡通与游戏", "待试听"})
        list.append({QString::fromUtf8(name), QString()});
    return list;
}

// A PCM WAV with `frames` frames of noise from `seed`: the shared header, then the noise made
// eight bytes at a time (trees of thousands of files are made this way).
QByteArray wav(std::uint32_t seed, qint64 frames, const WavWriter::Format &format)
{
    const QByteArray header = WavWriter::header(format, frames);
    QByteArray out(header.size() + frames * format.channels * format.bytesPerSample(), Qt::Uninitialized);
    std::memcpy(out.data(), header.constData(), size_t(header.size()));
    char *p = out.data() + header.size();
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ (std::uint64_t(seed) * 0xBF58476D1CE4E5B9ull);
    char *end = out.data() + out.size();
    // Quiet noise: low bytes random, high bytes small, so every file differs.
    while (p + 8 <= end) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const std::uint64_t v = state & 0x0F0F0F0F0F0F0F0Full;
        std::memcpy(p, &v, 8);
        p += 8;
    }
    while (p < end)
        *p++ = 0;
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int makeTree(const QStringList &args)
{
    if (args.size() != 3 || (args[2] != "small" && args[2] != "large")) {
        std::fprintf(stderr, "usage: quorl-bench make-tree DIR N small|large\n");
        return 2;
    }
    const QString root = args[0];
    const qint64 count = args[1].toLongLong();
    const bool large = args[2] == "large";
    std::mt19937 random(20240611u);
    qint64 bytes = 0;
    qint64 duplicates = 0;
    QString previous;
    for (qint64 i = 0; i < count; ++i) {
        // Nested folders: 100 files per folder, 20 folders per group.
        const QString folder = QStringLiteral("%1/group%2/folder%3").arg(root).arg(i / 2000, 3, 10, QLatin1Char('0'))
                                   .arg((i / 100) % 20, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        QByteArray content;
        if (large) {
            // 0.3 to 3 MB of 48 kHz 24-bit stereo.
            const qint64 size = std::uniform_int_distribution<qint64>(300'000, 3'000'000)(random);
            content = wav(std::uint32_t(i), size / 6, {48000, 2, WavWriter::Encoding::Int24});
        } else {
            // 4 to 100 KB of 44.1 kHz 16-bit mono.
            const qint64 size = std::uniform_int_distribution<qint64>(4'000, 100'000)(random);
            content = wav(std::uint32_t(i), size / 2, {44100, 1, WavWriter::Encoding::Int16});
        }
        const QString file = QStringLiteral("%1/take_%2.wav").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
        if (!writeFile(file, content)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        bytes += content.size();
        // A few duplicates: every 500th file has a copy elsewhere in the tree.
        if (i % 500 == 499) {
            if (!writeFile(QStringLiteral("%1/copy_of_%2.wav").arg(folder).arg(i, 6, 10, QLatin1Char('0')), content))
                return 1;
            bytes += content.size();
            ++duplicates;
        }
    }
    std::printf("files=%lld duplicates=%lld bytes=%lld\n", (long long)(count + duplicates), (long long)duplicates,
                (long long)bytes);
    return 0;
}

ScanOutput timedPass(const QString &dir, const AudioState &state, double *seconds)
{
    AudioScanner scanner(ScanRequest{{dir}, QStringLiteral("手动扫描"), false}, state, benchCategories(),
                         QStringLiteral("/nonexistent-downloads"));
    QElapsedTimer timer;
    timer.start();
    ScanOutput output = scanner.run([](qint64) {});
    *seconds = double(timer.nsecsElapsed()) / 1e9;
    return output;
}

void printCounters(const ScanReport &report)
{
    std::printf("scanned=%lld added=%lld updated=%lld duplicates=%lld unchanged=%lld deferred=%lld failures=%lld\n",
                (long long)report.scanned, (long long)report.added, (long long)report.updated,
                (long long)report.duplicates, (long long)report.unchanged, (long long)report.deferred,
                (long long)report.failures);
}

QString absoluteDir(const QStringList &args)
{
    return args.size() == 1 ? QDir(args[0]).absolutePath() : QString();
}

int scan(const QStringList &args)
{
    const QString dir = absoluteDir(args);
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: quorl-bench scan DIR\n");
        return 2;
    }
    double seconds = 0;
    const ScanOutput output = timedPass(dir, AudioState{}, &seconds);
    printCounters(output.report);
    printSeconds(seconds);
    return 0;
}

int rescan(const QStringList &args)
{
    const QString dir = absoluteDir(args);
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: quorl-bench rescan DIR\n");
        return 2;
    }
    double first = 0;
    const ScanOutput output = timedPass(dir, AudioState{}, &first);
    AudioState state;
    state.items = output.items;
    state.records = output.records;
    double seconds = 0;
    const ScanOutput again = timedPass(dir, state, &seconds);
    std::printf("first_pass_seconds=%.3f\n", first);
    printCounters(again.report);
    printSeconds(seconds);
    return 0;
}

const BenchCommand makeTreeCommand("make-tree", "DIR N small|large", makeTree);
const BenchCommand scanCommand("scan", "DIR", scan);
const BenchCommand rescanCommand("rescan", "DIR", rescan);

} // namespace
