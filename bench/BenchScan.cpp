// Scan benchmarks: synthetic trees of WAV files, a first pass measured against openssl hashing the
// same files, and a pass over an unchanged tree measured against a find walk of it.

#include "BenchCommand.h"

#include "AudioScanner.h"
#include "WavWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <sys/resource.h>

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

// Processor seconds (user and system) used so far by this process's threads, or by its children
// that have ended.
double processorSeconds(int who)
{
    struct rusage usage {};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One pass over `dir`: `seconds` is the pass itself (the figure the goals are about), `setup` the
// scanner's construction from the state before it, which the library also pays for every pass.
ScanOutput timedPass(const QString &dir, const AudioState &state, int workers, double *seconds, double *setup = nullptr,
                     double *processor = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    AudioScanner scanner(ScanRequest{{dir}, QStringLiteral("手动扫描"), false}, state, benchCategories(),
                         QStringLiteral("/nonexistent-downloads"));
    scanner.setWorkers(workers);
    if (setup)
        *setup = double(timer.nsecsElapsed()) / 1e9;
    const double before = processorSeconds(RUSAGE_SELF);
    timer.restart();
    ScanOutput output = scanner.run([](qint64) {});
    *seconds = double(timer.nsecsElapsed()) / 1e9;
    if (processor)
        *processor = processorSeconds(RUSAGE_SELF) - before;
    return output;
}

void printCounters(const ScanReport &report)
{
    std::printf("scanned=%lld added=%lld updated=%lld duplicates=%lld unchanged=%lld deferred=%lld failures=%lld\n",
                (long long)report.scanned, (long long)report.added, (long long)report.updated,
                (long long)report.duplicates, (long long)report.unchanged, (long long)report.deferred,
                (long long)report.failures);
}

// The command line of a scan command: the tree, how many rounds to take the best of, and how
// many threads read files (the scanner's default unless given).
struct ScanArgs {
    QString dir;
    int rounds = 1;
    int workers = AudioScanner::defaultWorkers();
};

std::optional<ScanArgs> scanArgs(QStringList args)
{
    ScanArgs parsed;
    for (qsizetype i = args.size() - 1; i >= 0; --i) {
        int *value = args[i].startsWith(QStringLiteral("--rounds="))    ? &parsed.rounds
                     : args[i].startsWith(QStringLiteral("--workers=")) ? &parsed.workers
                                                                       : nullptr;
        if (!value)
            continue;
        bool ok = false;
        *value = args.takeAt(i).section(QLatin1Char('='), 1).toInt(&ok);
        if (!ok || *value < 1)
            return std::nullopt;
    }
    if (args.size() != 1)
        return std::nullopt;
    parsed.dir = QDir(args[0]).absolutePath();
    return parsed;
}

// Runs an external program, its output thrown away; the seconds it took, or a negative number
// when it could not run or failed.
double timedProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s did not run to the end\n", qPrintable(program));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Every file a pass over `dir` inspects: accepted extensions, no hidden names, no links followed.
QStringList audioFiles(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (AudioScanner::extensions.contains(it.fileInfo().suffix().toLower()))
            files.append(file);
    }
    files.sort();
    return files;
}

// `openssl dgst -sha256` over the files, a thousand names per run as xargs would give them.
double opensslSeconds(const QStringList &files)
{
    double total = 0;
    for (qsizetype at = 0; at < files.size(); at += 1000) {
        const double seconds =
            timedProgram(QStringLiteral("openssl"), QStringList{QStringLiteral("dgst"), QStringLiteral("-sha256")}
                                                        + files.mid(at, 1000));
        if (seconds < 0)
            return -1;
        total += seconds;
    }
    return total;
}

// `find DIR -printf '%s %T@\n'`: the walk a rescan is measured against.
double findSeconds(const QString &dir)
{
    return timedProgram(QStringLiteral("find"), {dir, QStringLiteral("-printf"), QStringLiteral("%s %T@\n")});
}

// A first pass compared with hashing the same files with openssl. Each round runs openssl, then
// the pass; the best of each is kept. Prints both, the pass's extra time per file and its ratio to
// openssl, then the pass's time.
int scan(const QStringList &args)
{
    const auto parsed = scanArgs(args);
    if (!parsed) {
        std::fprintf(stderr, "usage: quorl-bench scan [--rounds=N] [--workers=N] DIR\n");
        return 2;
    }
    const QStringList files = audioFiles(parsed->dir);
    double openssl = std::numeric_limits<double>::infinity();
    double seconds = std::numeric_limits<double>::infinity();
    ScanOutput output;
    for (int round = 0; round < parsed->rounds; ++round) {
        const double hashed = opensslSeconds(files);
        if (hashed < 0)
            return 1;
        openssl = std::min(openssl, hashed);
        double pass = 0;
        output = timedPass(parsed->dir, AudioState{}, parsed->workers, &pass);
        seconds = std::min(seconds, pass);
    }
    printCounters(output.report);
    const double perFile = files.isEmpty() ? 0 : (seconds - openssl) * 1e3 / double(files.size());
    std::printf("files=%lld workers=%d openssl_seconds=%.6f overhead_ms_per_file=%.4f ratio=%.3f\n",
                (long long)files.size(), parsed->workers, openssl, perFile, seconds / openssl);
    printSeconds(seconds);
    return 0;
}

// A pass over an unchanged tree compared with a find walk of it, best of the rounds for each.
int rescan(const QStringList &args)
{
    const auto parsed = scanArgs(args);
    if (!parsed) {
        std::fprintf(stderr, "usage: quorl-bench rescan [--rounds=N] [--workers=N] DIR\n");
        return 2;
    }
    double first = 0;
    const ScanOutput output = timedPass(parsed->dir, AudioState{}, parsed->workers, &first);
    AudioState state;
    state.items = output.items;
    state.records = output.records;
    double walk = std::numeric_limits<double>::infinity();
    double seconds = std::numeric_limits<double>::infinity();
    double setup = std::numeric_limits<double>::infinity();
    // Processor time as well: on a shared machine it moves far less than the wall clock.
    double walkProcessor = std::numeric_limits<double>::infinity();
    double passProcessor = std::numeric_limits<double>::infinity();
    ScanOutput again;
    for (int round = 0; round < parsed->rounds; ++round) {
        const double childrenBefore = processorSeconds(RUSAGE_CHILDREN);
        const double found = findSeconds(parsed->dir);
        if (found < 0)
            return 1;
        walk = std::min(walk, found);
        walkProcessor = std::min(walkProcessor, processorSeconds(RUSAGE_CHILDREN) - childrenBefore);
        double pass = 0;
        double made = 0;
        double used = 0;
        again = timedPass(parsed->dir, state, parsed->workers, &pass, &made, &used);
        seconds = std::min(seconds, pass);
        setup = std::min(setup, made);
        passProcessor = std::min(passProcessor, used);
    }
    std::printf("first_pass_seconds=%.3f setup_seconds=%.6f\n", first, setup);
    printCounters(again.report);
    std::printf("find_processor_seconds=%.6f pass_processor_seconds=%.6f\n", walkProcessor, passProcessor);
    std::printf("workers=%d find_seconds=%.6f ratio=%.3f\n", parsed->workers, walk, seconds / walk);
    printSeconds(seconds);
    return 0;
}

const BenchCommand makeTreeCommand("make-tree", "DIR N small|large", makeTree);
const BenchCommand scanCommand("scan", "[--rounds=N] [--workers=N] DIR", scan);
const BenchCommand rescanCommand("rescan", "[--rounds=N] [--workers=N] DIR", rescan);

} // namespace
