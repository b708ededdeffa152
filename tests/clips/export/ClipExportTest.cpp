/*
 * Exports ranges of generated sounds as WAV clips, compares them with their sources frame by
 * frame, and checks the cache folder that holds them. Sources are written to a temporary folder
 * from a test signal and read back through AudioFile, so the expected samples and the clip's
 * samples pass through the same decoder. An export answers with a path, a reused flag and an error
 * text that is empty on success. The tests of reuse and eviction depend on file times, which are
 * set back by hand so that no test has to wait.
 */
#include "AudioBuffer.h"
#include "AudioEncoder.h"
#include "AudioFile.h"
#include "ClipExport.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <thread>

namespace {

using Channels = std::vector<std::vector<float>>;

// Every frame the decoder delivers, from the start, as the clip's export decodes a lossy file.
Channels decodeAll(const QString &path)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    // An empty result stands for a file that cannot be opened; a caller has to rule it out before
    // it indexes a channel.
    if (!file)
        return {};
    Channels channels(size_t(file->channelCount()));
    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    // The last block is usually only partly filled, so frameLength, not the buffer's capacity,
    // says how many samples to append. A block of no frames ends the loop as well as a failed
    // read.
    while (file->read(buffer) && buffer.frameLength > 0) {
        for (size_t c = 0; c < channels.size(); ++c)
            channels[c].insert(channels[c].end(), buffer.channels[c].begin(),
                               buffer.channels[c].begin() + buffer.frameLength);
    }
    return channels;
}

// A different sine on each channel, at half scale so that no codec's overshoot clips.
float chord(int channel, qint64 frame)
{
    // Channel 0 carries 220 Hz and channel 1 330 Hz at a rate of 44100, so swapped channels would
    // show. The second sine is the same on each channel, and the sum stays within 0.6.
    return float(0.5 * std::sin(2 * M_PI * (220.0 + 110.0 * channel) * double(frame) / 44100.0)
                 + 0.1 * std::sin(double(frame) * 0.37));
}

qint64 inode(const QString &path)
{
    struct stat info {};
    // A clip replaced by a newly made file shows another inode number, which tells a reused clip
    // from one written again with the same bytes. A file that cannot be examined gives -1.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_ino) : -1;
}

// Sets the file's modification time to `secondsAgo` before now.
void age(const QString &path, int secondsAgo)
{
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct SourceCase {
    const char *name;
    const char *file;
    std::function<QString(const QString &path)> write;  // empty on success
    // 16 for the sources with 16-bit samples, 24 for the others, including float and lossy ones.
    int bits;           // of the clip
    // Zero where the source holds integers the clip can store exactly; half a 24-bit step where
    // decoded floats have to be rounded.
    float tolerance;    // between the clip's samples and the source's decoded ones
};

QString wavSource(const QString &path, WavWriter::Encoding encoding, int rate, int channels)
{
    // Three seconds at the given rate. The shortest source, at 22050, has 66150 frames, enough for
    // the fixed range that ends at frame 42345.
    const WavWriter::Format format{rate, channels, encoding};
    return WavWriter::write(path, format, 3 * rate, chord) ? QString() : QStringLiteral("cannot write");
}

QString encodedSource(const QString &path, const char *muxer, const char *encoder, const char *sampleFormat = "")
{
    AudioEncoder::Spec spec;
    spec.muxer = muxer;
    spec.encoder = encoder;
    spec.sampleFormat = sampleFormat;
    spec.rate = 44100;
    spec.channels = 2;
    spec.frames = 3 * 44100;
    return AudioEncoder::write(path, spec, chord);
}

// A 24-bit sample is exact to half a step of 2^-23; anything else is a fault.
constexpr float kStep24 = 1.0f / 8388608.0f;

// Each source pairs a container and sample format with the bit depth its clip must have. Flac24 is
// encoded from 32-bit samples but is expected back as 24 bits.
const SourceCase kSources[] = {
    {"Pcm16Wav", "sixteen.wav",
     [](const QString &p) { return wavSource(p, WavWriter::Encoding::Int16, 44100, 2); }, 16, 0.0f},
    {"Pcm16Mono", "mono.wav", [](const QString &p) { return wavSource(p, WavWriter::Encoding::Int16, 22050, 1); },
     16, 0.0f},
    {"Pcm24Wav", "twentyfour.wav",
     [](const QString &p) { return wavSource(p, WavWriter::Encoding::Int24, 48000, 2); }, 24, 0.0f},
    {"Pcm24SixChannels", "six.wav",
     [](const QString &p) { return wavSource(p, WavWriter::Encoding::Int24, 48000, 6); }, 24, 0.0f},
    {"FloatWav", "float.wav",
     [](const QString &p) { return wavSource(p, WavWriter::Encoding::Float32, 96000, 2); }, 24, 0.5f * kStep24},
    {"Flac16", "sixteen.flac", [](const QString &p) { return encodedSource(p, "flac", "flac", "s16"); }, 16, 0.0f},
    {"Flac24", "twentyfour.flac", [](const QString &p) { return encodedSource(p, "flac", "flac", "s32"); }, 24,
     0.0f},
    {"M4aAlac", "lossless.m4a", [](const QString &p) { return encodedSource(p, "ipod", "alac", "s16p"); }, 16,
     0.0f},
    {"Mp3", "lossy.mp3", [](const QString &p) { return encodedSource(p, "mp3", "libmp3lame"); }, 24,
     0.5f * kStep24},
    {"OggVorbis", "lossy.ogg", [](const QString &p) { return encodedSource(p, "ogg", "libvorbis"); }, 24,
     0.5f * kStep24},
};

// Gives each test a temporary folder and a cache of its own, so that clips from one test are never
// reused or evicted in another.
class ClipExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Two levels deep and not created here, so the first export has to make the folders
        // itself.
        cache.folder = dir.filePath("cache/clips");
    }

    // Writes a 16-bit stereo source, one second long unless told otherwise. A failure is reported
    // with EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns one.
    QString source(const char *name, qint64 frames = 44100, const WavWriter::Signal &signal = chord)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WavWriter::write(path, {44100, 2, WavWriter::Encoding::Int16}, frames, signal));
        return path;
    }

    QTemporaryDir dir;
    ClipCache cache;
};

// The parameter comes through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class ClipSamplesTest : public ClipExportTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ClipSamplesTest, ClipHoldsTheSourceFramesOfTheRange)
{
    const SourceCase c = GetParam();
    const QString path = dir.filePath(c.file);
    ASSERT_EQ(c.write(path), QString());
    // The clip is compared with the decoded source, not with the signal: a lossy codec changes the
    // samples and may change the length, so the length is taken from here too.
    const Channels whole = decodeAll(path);
    ASSERT_FALSE(whole.empty());
    const qint64 length = qint64(whole[0].size());
    std::unique_ptr<AudioFile> original = AudioFile::open(path);
    ASSERT_TRUE(original);

    struct Range {
        qint64 start, end, wantedEnd;
    };
    // For a source of 66150 frames the last range asks for 65373 to 71150 and must give 65373 to
    // 66150, which is 777 frames.
    const Range ranges[] = {
        {0, 1000, 1000},
        {12345, 12345 + 30000, 12345 + 30000},        // several decoder blocks, off any boundary
        {length - 777, length + 5000, length},        // past the end: cut there
    };
    for (const Range &r : ranges) {
        const ClipResult result = exportClip(path, QStringLiteral("声音 %1").arg(c.name), r.start, r.end, cache);
        ASSERT_EQ(result.error, QString()) << r.start;
        // The name carries the end after the cut, not the end asked for, so a range past the end
        // is named by the frames the clip really holds.
        EXPECT_EQ(result.path, cache.folder + u'/' + clipFileName(QStringLiteral("声音 %1").arg(c.name), r.start, r.wantedEnd));
        EXPECT_FALSE(result.reused);

        std::unique_ptr<AudioFile> clip = AudioFile::open(result.path);
        ASSERT_TRUE(clip) << r.start;
        EXPECT_EQ(clip->sampleRate(), original->sampleRate());
        EXPECT_EQ(clip->channelCount(), original->channelCount());
        EXPECT_EQ(clip->integerBits(), c.bits);
        const Channels samples = decodeAll(result.path);
        ASSERT_EQ(samples.size(), whole.size());
        for (size_t ch = 0; ch < whole.size(); ++ch) {
            // This has to hold before the loop below, which indexes the clip by the wanted length.
            ASSERT_EQ(qint64(samples[ch].size()), r.wantedEnd - r.start) << "channel " << ch;
            for (qint64 f = r.start; f < r.wantedEnd; ++f) {
                ASSERT_NEAR(samples[ch][size_t(f - r.start)], whole[ch][size_t(f)], c.tolerance)
                    << "frame " << f << ", channel " << ch << ", range from " << r.start;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ClipSamplesTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase> &info) { return std::string(info.param.name); });

// Leaves out the cache argument and so goes to the default cache; the other tests pass a cache of
// their own. XDG_CACHE_HOME must be set for the expected path to make sense.
TEST_F(ClipExportTest, TheStandardCacheIsTheApplicationsCacheFolder)
{
    // The test main points the cache into its own home.
    const ClipResult result = exportClip(source("tone.wav"), QStringLiteral("Tone"), 0, 100);
    ASSERT_EQ(result.error, QString());
    EXPECT_EQ(result.path, QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")) + "/app.kelvarion.bramvault/clips/Tone 0-100.wav");
    EXPECT_TRUE(QFileInfo::exists(result.path));
}

TEST_F(ClipExportTest, SameClipIsReused)
{
    const QString path = source("door.wav");
    const ClipResult first = exportClip(path, QStringLiteral("Door"), 100, 5000, cache);
    ASSERT_EQ(first.error, QString());
    const qint64 written = inode(first.path);
    // Without this the clip would still carry the time of its first export, and the check that
    // reuse touches it would pass even if nothing did.
    age(first.path, 3600);
    const ClipResult again = exportClip(path, QStringLiteral("Door"), 100, 5000, cache);
    ASSERT_EQ(again.error, QString());
    EXPECT_TRUE(again.reused);
    EXPECT_EQ(again.path, first.path);
    EXPECT_EQ(inode(again.path), written);
    // Touched: the cache counts it as just used.
    EXPECT_GT(QFileInfo(again.path).lastModified(), QDateTime::currentDateTime().addSecs(-60));

    // Another range is another clip.
    const ClipResult other = exportClip(path, QStringLiteral("Door"), 100, 5001, cache);
    // One frame more at the end changes the name from "Door 100-5000.wav" to "Door 100-5001.wav",
    // so the two clips stand side by side.
    EXPECT_FALSE(other.reused);
    EXPECT_NE(other.path, first.path);
}

TEST_F(ClipExportTest, ClipThatDoesNotMatchIsWrittenAgain)
{
    const QString path = source("door.wav");
    const ClipResult first = exportClip(path, QStringLiteral("Door"), 0, 4000, cache);
    ASSERT_EQ(first.error, QString());
    // The bytes of the intact clip, from which the damaged versions are made and with which each
    // repaired clip is compared.
    const QByteArray good = [&] {
        QFile file(first.path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    struct Damage {
        const char *name;
        std::function<void()> apply;
    };
    // The first two change the size of the file. The third keeps the size and alters one header
    // byte, so comparing sizes alone would not find it.
    const Damage damages[] = {
        {"CutShort", [&] { QFile::resize(first.path, good.size() - 2); }},
        {"LongerByAByte", [&] { WavWriter::writeBytes(first.path, good + 'x'); }},
        {"HeaderByteChanged", [&] { QByteArray b = good; b[22] = char(b[22] + 1); WavWriter::writeBytes(first.path, b); }},
    };
    for (const Damage &damage : damages) {
        damage.apply();
        const ClipResult again = exportClip(path, QStringLiteral("Door"), 0, 4000, cache);
        ASSERT_EQ(again.error, QString()) << damage.name;
        EXPECT_FALSE(again.reused) << damage.name;
        QFile file(again.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The source is the same in each round, so the new clip must match byte for byte. Anything
        // in a clip that varied between runs, such as its time of writing, would break this. It
        // also gives the next round an intact file to start from.
        EXPECT_EQ(file.readAll(), good) << damage.name;
    }
}

TEST_F(ClipExportTest, SameNameFromAnotherSourceOrAnEditedFileIsNotReused)
{
    // Both sources share the display name and the range, and so the clip's name. They differ at
    // frame 2, the one read below: this signal gives -0.25 there and the other gives 0.5.
    const QString a = source("a/door.wav", 44100, [](int, qint64 f) { return f % 2 ? 0.25f : -0.25f; });
    const QString b = source("b/door.wav", 44100, [](int, qint64 f) { return f % 3 ? 0.5f : -0.5f; });
    const ClipResult fromA = exportClip(a, QStringLiteral("Door"), 0, 1000, cache);
    ASSERT_EQ(fromA.error, QString());
    const ClipResult fromB = exportClip(b, QStringLiteral("Door"), 0, 1000, cache);
    ASSERT_EQ(fromB.error, QString());
    EXPECT_EQ(fromB.path, fromA.path);
    EXPECT_FALSE(fromB.reused);
    EXPECT_EQ(decodeAll(fromB.path)[0][2], 0.5f);

    // The same file edited in place (same size, another time) is exported anew.
    ASSERT_TRUE(WavWriter::write(b, {44100, 2, WavWriter::Encoding::Int16}, 44100, [](int, qint64) { return 0.125f; }));
    // Sets the source's time apart from that of its first version and also before the clip's. A
    // check that only asked whether the source is newer than the clip would reuse the old clip
    // here.
    age(b, 10);
    const ClipResult edited = exportClip(b, QStringLiteral("Door"), 0, 1000, cache);
    ASSERT_EQ(edited.error, QString());
    EXPECT_FALSE(edited.reused);
    EXPECT_EQ(decodeAll(edited.path)[0][2], 0.125f);
}

TEST_F(ClipExportTest, CacheKeepsToItsLimitOldestFirst)
{
    const QString path = source("rain.wav", 44100);
    // Each clip of 1000 stereo 16-bit frames is a little over 4000 bytes: room for three.
    const auto clipAt = [&](int i) { return exportClip(path, QStringLiteral("Rain"), i * 1000, i * 1000 + 1000, cache); };
    // The size is measured rather than computed, so the limit below does not depend on how long a
    // clip's header is.
    const ClipResult probe = clipAt(0);
    ASSERT_EQ(probe.error, QString());
    const qint64 clipBytes = QFileInfo(probe.path).size();
    // The extra half clip leaves room for small differences in size, yet a fourth clip still does
    // not fit.
    cache.limitBytes = 3 * clipBytes + clipBytes / 2;
    age(probe.path, 100);
    std::vector<QString> paths = {probe.path};
    for (int i = 1; i < 5; ++i) {
        const ClipResult result = clipAt(i);
        ASSERT_EQ(result.error, QString());
        paths.push_back(result.path);
        // Clip 0 ends up 100 seconds old and clip 4 96 seconds old. Clips made within moments of
        // each other could otherwise share a time, and which one is oldest would be left open.
        // Clip 3 is the first that does not fit and pushes out clip 0; clip 4 then pushes out clip
        // 1.
        age(result.path, 100 - i);
    }
    // Files that are not clips are never counted or removed.
    ASSERT_TRUE(WavWriter::writeBytes(cache.folder + "/notes.txt", QByteArray(100000, 'n')));
    // This name goes on after ".wav", so it is not a clip's. The two files hold 200000 bytes
    // against a limit of some 14000; if they were counted, the next export would evict clips that
    // are expected to stay.
    ASSERT_TRUE(WavWriter::writeBytes(cache.folder + "/Rain 0-9.wav.Ab12Cd", QByteArray(100000, 't')));
    age(cache.folder + "/notes.txt", 1000);

    // Clips 0 and 1 were the oldest when clips 3 and 4 came.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QFileInfo::exists(paths[size_t(i)]), i >= 2) << i;
    EXPECT_TRUE(QFileInfo::exists(cache.folder + "/notes.txt"));

    // Reusing clip 2 makes it the newest: clip 3 goes when the next one comes.
    EXPECT_TRUE(clipAt(2).reused);
    // Clips 2, 3 and 4 fill the cache, so this one needs a place. Clip 3 is now 97 seconds old and
    // clip 4 96, while clip 2 has just been touched.
    ASSERT_EQ(clipAt(5).error, QString());
    EXPECT_TRUE(QFileInfo::exists(paths[2]));
    EXPECT_FALSE(QFileInfo::exists(paths[3]));
    EXPECT_TRUE(QFileInfo::exists(paths[4]));
    EXPECT_TRUE(QFileInfo::exists(cache.folder + "/Rain 0-9.wav.Ab12Cd"));

    // A clip larger than the whole limit stays, alone.
    cache.limitBytes = clipBytes / 2;
    const ClipResult big = exportClip(path, QStringLiteral("Rain"), 0, 20000, cache);
    ASSERT_EQ(big.error, QString());
    const QStringList left = QDir(cache.folder).entryList({"*.wav"}, QDir::Files);
    EXPECT_EQ(left, QStringList({QFileInfo(big.path).fileName()}));
}

TEST_F(ClipExportTest, ExportsRunOnOtherThreadsAtOnce)
{
    const QString path = source("wind.wav", 3 * 44100);
    // Sized before the threads start: each thread writes only its own element and the vector never
    // moves, so no lock is needed.
    std::vector<ClipResult> results(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // Pairs of threads export the same clip at the same time.
        threads.emplace_back([&, i] {
            // The six threads start at frames 0, 0, 20000, 20000, 40000 and 40000. The index is
            // captured by value because the loop goes on changing it.
            const qint64 start = qint64(i / 2) * 20000;
            results[i] = exportClip(path, QStringLiteral("Wind"), start, start + 30000, cache);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const Channels whole = decodeAll(path);
    for (size_t i = 0; i < results.size(); ++i) {
        ASSERT_EQ(results[i].error, QString()) << i;
        const Channels clip = decodeAll(results[i].path);
        ASSERT_EQ(clip[1].size(), 30000u) << i;
        const qint64 start = qint64(i / 2) * 20000;
        // Exact equality is right here, since source and clip both hold 16-bit samples.
        EXPECT_TRUE(std::equal(clip[1].begin(), clip[1].end(), whole[1].begin() + start)) << i;
    }
    // Three ranges leave three files: each pair ends in one clip, and a temporary file left behind
    // would be counted too.
    EXPECT_EQ(QDir(cache.folder).entryList(QDir::Files).size(), 3);
}

TEST_F(ClipExportTest, FailuresAreTextsForTheWindow)
{
    const QString path = source("tone.wav");
    struct Failure {
        const char *name;
        QString source;
        qint64 start, end;
        const char *text;
    };
    // The source has 44100 frames, numbered from 0, so a range that starts at 44100 holds none of
    // them and is refused. A range that starts inside and ends beyond is cut instead, as the
    // sample test checks.
    const Failure failures[] = {
        {"MissingSource", dir.filePath("missing.wav"), 0, 100, "无法导出片段：无法读取源文件。"},
        {"EmptyRange", path, 500, 500, "无法导出片段：所选范围不在声音之内。"},
        {"BackwardsRange", path, 600, 500, "无法导出片段：所选范围不在声音之内。"},
        {"PastTheEnd", path, 44100, 50000, "无法导出片段：所选范围不在声音之内。"},
    };
    for (const Failure &f : failures) {
        const ClipResult result = exportClip(f.source, QStringLiteral("Tone"), f.start, f.end, cache);
        EXPECT_EQ(result.error, QString::fromUtf8(f.text)) << f.name;
        EXPECT_TRUE(result.path.isEmpty()) << f.name;
    }
    // A file where the cache folder should be.
    ASSERT_TRUE(WavWriter::writeBytes(dir.filePath("blocked"), "x"));
    ClipCache blocked;
    // The parent of this folder is a plain file, so the folder cannot be made even by root, whom
    // missing write permission would not stop.
    blocked.folder = dir.filePath("blocked/clips");
    EXPECT_EQ(exportClip(path, QStringLiteral("Tone"), 0, 100, blocked).error,
              QStringLiteral("无法导出片段：无法写入缓存文件夹。"));
}

// Whatever was planted at a clip's name (in the cache, which other programs can write to) is
// replaced by the clip as an entry of the folder: nothing is written, touched or reused through
// it, and the file a link points to stays as it was.
TEST_F(ClipExportTest, WhatStandsAtTheClipsNameIsReplacedNeverWrittenThrough)
{
    const QString path = source("door.wav");
    const QString clipName = clipFileName(QStringLiteral("Door"), 0, 1000);
    const QString target = cache.folder + u'/' + clipName;
    // The system calls below take the name as bytes in the file system's encoding.
    const QByteArray clipTarget = QFile::encodeName(target);
    const QString elsewhere = dir.filePath("elsewhere.wav");
    // The same clip, complete and valid, in another folder: a link to it must not count as the clip.
    ClipCache other;
    other.folder = dir.filePath("other");

    struct Planted {
        const char *name;
        std::function<bool()> plant;   // false: cannot be made here (a device needs root)
        std::function<void()> check;   // what must hold of the planted thing's target afterwards
    };
    // Each entry would mislead a plain open by name. A link leads the writing to another file, a
    // dangling one creates its target, and a fifo can block the caller until another process opens
    // the other end. The link to the same clip would even pass a check of the contents, so only
    // looking at the entry itself tells it apart. That copy is aged so that a touch through the
    // link would show.
    const Planted planted[] = {
        {"LinkToAFile",
         [&] { return WavWriter::writeBytes(elsewhere, "keep") && ::symlink(QFile::encodeName(elsewhere), clipTarget) == 0; },
         [&] {
             QFile file(elsewhere);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             EXPECT_EQ(file.readAll(), QByteArray("keep"));
         }},
        {"LinkToTheSameClip",
         [&] {
             const ClipResult copy = exportClip(path, QStringLiteral("Door"), 0, 1000, other);
             age(copy.path, 3600);
             return copy.error.isEmpty() && ::symlink(QFile::encodeName(copy.path), clipTarget) == 0;
         },
         [&] {
             // Neither reused nor touched through the link.
             EXPECT_LT(QFileInfo(other.folder + u'/' + clipName).lastModified(), QDateTime::currentDateTime().addSecs(-60));
         }},
        {"DanglingLink",
         [&] { return ::symlink(QFile::encodeName(elsewhere), clipTarget) == 0; },
         [&] { EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "the export created the link's target"; }},
        {"Fifo", [&] { return ::mkfifo(clipTarget.constData(), 0600) == 0; }, [] {}},
        {"Device", [&] { return ::mknod(clipTarget.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, [] {}},
    };
    for (const Planted &p : planted) {
        SCOPED_TRACE(p.name);
        // Each round starts without the remains of the one before. The cache folder has to exist
        // before anything can be planted in it, and no export has made it yet in the first round.
        QFile::remove(elsewhere);
        QDir(other.folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(cache.folder));
        QFile::remove(target);
        if (!p.plant()) {
            // Only the device may fail to be planted; for the other kinds it ends the test, as the
            // round would otherwise check nothing.
            ASSERT_EQ(std::string(p.name), "Device") << "cannot plant";
            continue;   // mknod needs root
        }
        const ClipResult result = exportClip(path, QStringLiteral("Door"), 0, 1000, cache);
        ASSERT_EQ(result.error, QString());
        EXPECT_FALSE(result.reused);
        EXPECT_EQ(result.path, target);
        struct stat info {};
        // lstat looks at the entry itself. stat would follow a link that was left in place and
        // report the regular file behind it.
        ASSERT_EQ(::lstat(clipTarget.constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(decodeAll(target).at(0).size(), 1000u);
        p.check();
    }
    // Only clips are left: no temporary file stays behind.
    EXPECT_EQ(QDir(cache.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{clipName});

    // A folder cannot be replaced by a file: the export says so and the folder stays.
    QFile::remove(target);
    // The inner folder makes the target non-empty, and finding it afterwards shows that the
    // contents were kept as well.
    ASSERT_TRUE(QDir().mkpath(target + "/inside"));
    const ClipResult blocked = exportClip(path, QStringLiteral("Door"), 0, 1000, cache);
    EXPECT_EQ(blocked.error, QStringLiteral("无法导出片段：缓存文件夹中已有同名的文件夹。"));
    EXPECT_TRUE(blocked.path.isEmpty());
    EXPECT_TRUE(QFileInfo(target + "/inside").isDir());
}

struct NameCase {
    const char *name;
    // A QString rather than a char pointer, because some cases hold a null character or half a
    // surrogate pair.
    QString displayName;
    qint64 start, end;
    QString wanted;  // empty: only the rules below are checked
};

// Slashes and control characters turn into one underscore each, so the three after "c" give three.
// A lone surrogate has no UTF-8 form and becomes U+FFFD, and an empty name gets a fixed word. The
// long names exceed the limit in bytes though not all in characters: 200 Chinese characters take
// 600 bytes.
const NameCase kNames[] = {
    {"Plain", QStringLiteral("Door Slam"), 0, 48000, QStringLiteral("Door Slam 0-48000.wav")},
    {"Chinese", QStringLiteral("关门声"), 1200, 96000, QStringLiteral("关门声 1200-96000.wav")},
    {"Slashes", QStringLiteral("AC/DC/hit"), 5, 10, QStringLiteral("AC_DC_hit 5-10.wav")},
    {"ControlCharacters", QStringLiteral("a\nb\tc") + QChar(0x7F) + QChar(0x85) + QChar(0), 0, 1,
     QStringLiteral("a_b_c___ 0-1.wav")},
    {"LoneSurrogate", QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), 0, 1,
     QStringLiteral("x\uFFFDy 0-1.wav")},
    {"Empty", QString(), 0, 1, QStringLiteral("片段 0-1.wav")},
    {"LongChinese", QString(200, QChar(0x58F0)), 123456789, 123456999, QString()},
    {"LongEmoji", QString::fromUtf8("\xF0\x9F\x94\x8A").repeated(100), 0, 10, QString()},
    {"LongWithAccents", QString::fromUtf8("e\xCC\x81").repeated(200), 0, 10, QString()},
};

class ClipNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ClipNameTest, NameIsSafeAndFitsAFileName)
{
    const NameCase c = GetParam();
    const QString name = clipFileName(c.displayName, c.start, c.end);
    if (!c.wanted.isEmpty()) {
        EXPECT_EQ(name, c.wanted);
    }
    const QString suffix = QStringLiteral(" %1-%2.wav").arg(c.start).arg(c.end);
    EXPECT_TRUE(name.endsWith(suffix));
    // The limit on a file name is counted in bytes, not characters, hence the conversion to UTF-8.
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_FALSE(name.contains(u'/'));
    // What is kept of the name is a whole-character start of it.
    const QString kept = name.chopped(suffix.size());
    if (c.wanted.isEmpty()) {
        EXPECT_TRUE(c.displayName.startsWith(kept));
        // As much as fits, and no letter parted from its accent nor half of an emoji.
        EXPECT_GT(kept.toUtf8().size(), 255 - suffix.toUtf8().size() - 8);
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, c.displayName);
        // The position counts UTF-16 units in the full display name. An accented letter here is
        // two units, so an odd position would fall between the letter and its accent.
        boundaries.setPosition(kept.size());
        EXPECT_TRUE(boundaries.isAtBoundary()) << kept.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ClipNameTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

} // namespace
