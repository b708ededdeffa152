#include "AudioBuffer.h"
#include "AudioOverview.h"
#include "AudioEncoder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

QString writeWav(QTemporaryDir &dir, const char *name, int rate, int channels, qint64 frames,
                 const AudioEncoder::Signal &signal, qint64 declared = -1)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(WavWriter::writeBytes(path, WavWriter::floatWav(rate, channels, frames, signal, {}, declared)));
    return path;
}

// Sample value = a code for the frame, so each bar's peak tells which frames it took.
float frameCode(int, qint64 frame)
{
    return float(frame + 1) / 1024.0f;
}

TEST(AudioOverviewTest, OneSecondMonoSpreadsOverAllBars)
{
    QTemporaryDir dir;
    const qint64 frames = 44100;
    // Only frame 0 and the last frame are loud.
    const QString path = writeWav(dir, "second.wav", 44100, 1, frames, [&](int, qint64 f) {
        return f == 0 ? 0.25f : f == frames - 1 ? -0.75f : 0.0f;
    });
    const std::optional<AudioOverview> overview = audioOverview(path, 280);
    ASSERT_TRUE(overview.has_value());
    EXPECT_DOUBLE_EQ(overview->duration, 1.0);
    EXPECT_EQ(overview->frames, frames);
    EXPECT_EQ(overview->sampleRate, 44100.0);
    ASSERT_EQ(overview->peaks.size(), 280u);
    EXPECT_EQ(overview->peaks[0], 0.25f);
    EXPECT_EQ(overview->peaks[279], 0.75f);
    for (size_t b = 1; b < 279; ++b)
        ASSERT_EQ(overview->peaks[b], 0.0f) << b;
}

TEST(AudioOverviewTest, ChannelsMergeByMaximum)
{
    QTemporaryDir dir;
    const QString path = writeWav(dir, "right.wav", 48000, 2, 48000, [](int c, qint64 f) {
        return c == 0 ? 0.0f : (f % 2 ? 0.5f : -0.5f);
    });
    const std::optional<AudioOverview> overview = audioOverview(path);
    ASSERT_TRUE(overview.has_value());
    ASSERT_EQ(overview->peaks.size(), 280u);
    for (float peak : overview->peaks)
        ASSERT_EQ(peak, 0.5f);
}

TEST(AudioOverviewTest, BarsFollowIntegerArithmetic)
{
    // Bar b of frame k is k * bars / frames, truncated: check every bar against that rule, with
    // frame counts that do not divide evenly and blocks that end mid-bar.
    QTemporaryDir dir;
    for (const qint64 frames : {qint64(100), qint64(281), qint64(8193), qint64(44101), qint64(3 * 8192 + 5)}) {
        for (const int bars : {1, 7, 280}) {
            const QString path = writeWav(dir, "code.wav", 8000, 1, frames, frameCode);
            const std::optional<AudioOverview> overview = audioOverview(path, bars);
            ASSERT_TRUE(overview.has_value());
            std::vector<float> expected(size_t(bars), 0.0f);
            for (qint64 k = 0; k < frames; ++k) {
                const size_t b = size_t(std::min<qint64>(k * bars / frames, bars - 1));
                expected[b] = std::max(expected[b], frameCode(0, k));
            }
            ASSERT_EQ(overview->peaks, expected) << frames << " frames, " << bars << " bars";
        }
    }
}

TEST(AudioOverviewTest, HundredFramesFillOnlyTheirBars)
{
    QTemporaryDir dir;
    const QString path = writeWav(dir, "short.wav", 44100, 1, 100, [](int, qint64) { return 0.1f; });
    const std::optional<AudioOverview> overview = audioOverview(path, 280);
    ASSERT_TRUE(overview.has_value());
    std::vector<bool> filled(280, false);
    for (int k = 0; k < 100; ++k)
        filled[size_t(k * 280 / 100)] = true;
    for (size_t b = 0; b < 280; ++b)
        EXPECT_EQ(overview->peaks[b], filled[b] ? 0.1f : 0.0f) << b;
}

TEST(AudioOverviewTest, ThreeMinuteLimit)
{
    QTemporaryDir dir;
    // A low rate keeps the files small; only the duration matters.
    const QString exact = writeWav(dir, "180.wav", 100, 1, 180 * 100, [](int, qint64) { return 0.2f; });
    const std::optional<AudioOverview> kept = audioOverview(exact);
    ASSERT_TRUE(kept.has_value());
    EXPECT_DOUBLE_EQ(kept->duration, 180.0);
    EXPECT_EQ(kept->peaks.size(), 280u);

    const QString longer = writeWav(dir, "181.wav", 100, 1, 181 * 100, [](int, qint64) { return 0.2f; });
    const std::optional<AudioOverview> dropped = audioOverview(longer);
    ASSERT_TRUE(dropped.has_value());
    EXPECT_DOUBLE_EQ(dropped->duration, 181.0);
    EXPECT_TRUE(dropped->peaks.empty());
}

TEST(AudioOverviewTest, LevelIsMeasuredInTheSameDecode)
{
    QTemporaryDir dir;
    // A 1 kHz sine peaking at -20 dBFS on both channels: -20 LUFS, its true peak -20 dBTP.
    const QString tone = writeWav(dir, "tone.wav", 48000, 2, 5 * 48000, [](int, qint64 f) {
        return float(0.1 * std::sin(2 * M_PI * 1000.0 * double(f) / 48000.0));
    });
    const std::optional<AudioOverview> overview = audioOverview(tone, 280, OverviewLevel::measured);
    ASSERT_TRUE(overview.has_value());
    ASSERT_TRUE(overview->loudness.has_value());
    EXPECT_NEAR(*overview->loudness, -20.0, 0.1);
    ASSERT_TRUE(overview->truePeak.has_value());
    EXPECT_NEAR(*overview->truePeak, -20.0, 0.1);

    // Unless it is asked for, the same decode measures nothing: the meters would double its cost.
    const std::optional<AudioOverview> peaksOnly = audioOverview(tone);
    ASSERT_TRUE(peaksOnly.has_value());
    EXPECT_EQ(peaksOnly->peaks, overview->peaks);
    EXPECT_FALSE(peaksOnly->loudness.has_value());
    EXPECT_FALSE(peaksOnly->truePeak.has_value());

    const std::optional<AudioOverview> silent =
        audioOverview(writeWav(dir, "silent.wav", 48000, 2, 48000, [](int, qint64) { return 0.0f; }), 280,
                      OverviewLevel::measured);
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(silent->peaks.size(), 280u);
    EXPECT_FALSE(silent->loudness.has_value());
    EXPECT_FALSE(silent->truePeak.has_value());

    // Past the waveform's three minutes nothing is decoded, so nothing is measured.
    const std::optional<AudioOverview> longer =
        audioOverview(writeWav(dir, "181.wav", 100, 1, 181 * 100, [](int, qint64) { return 0.2f; }), 280,
                      OverviewLevel::measured);
    ASSERT_TRUE(longer.has_value());
    EXPECT_FALSE(longer->loudness.has_value());
    EXPECT_FALSE(longer->truePeak.has_value());
}

TEST(AudioOverviewTest, CancelledDecodeGivesNothing)
{
    QTemporaryDir dir;
    const QString wav = writeWav(dir, "tone.wav", 48000, 2, 5 * 48000, [](int, qint64 f) {
        return float(0.1 * std::sin(2 * M_PI * 1000.0 * double(f) / 48000.0));
    });
    // MP3 states no exact length: opening it counts the frames, which a cancel also stops.
    const QString mp3 = dir.filePath("tone.mp3");
    AudioEncoder::Spec spec;
    spec.muxer = "mp3";
    spec.encoder = "libmp3lame";
    spec.rate = 48000;
    spec.frames = 5 * 48000;
    ASSERT_EQ(AudioEncoder::write(mp3, spec), QString());
    for (const QString &path : {wav, mp3}) {
        for (OverviewLevel level : {OverviewLevel::notMeasured, OverviewLevel::measured}) {
            SCOPED_TRACE(path.toStdString() + (level == OverviewLevel::measured ? " measured" : ""));
            std::atomic<bool> cancel{false};
            const std::optional<AudioOverview> whole = audioOverview(path, 280, level, &cancel);
            ASSERT_TRUE(whole.has_value());
            EXPECT_EQ(whole->peaks.size(), 280u);
            // Raised before or during the decode, the flag leaves no overview, not a partial one.
            cancel.store(true);
            EXPECT_FALSE(audioOverview(path, 280, level, &cancel).has_value());
        }
    }
}

TEST(AudioOverviewTest, UnreadableFilesGiveNothing)
{
    QTemporaryDir dir;
    EXPECT_FALSE(audioOverview(dir.filePath("missing.wav")).has_value());
    EXPECT_FALSE(audioOverview(writeWav(dir, "empty.wav", 44100, 1, 0, {})).has_value());
    const QString noise = dir.filePath("noise.wav");
    ASSERT_TRUE(WavWriter::writeBytes(noise, QByteArray(4096, 'x')));
    EXPECT_FALSE(audioOverview(noise).has_value());
}

TEST(AudioOverviewTest, FileCutShortKeepsTheBarsItReached)
{
    // FLAC states its length up front; cut in half, the file still claims all ten seconds,
    // and the bars past the cut stay 0.
    QTemporaryDir dir;
    const QString whole = dir.filePath("whole.flac");
    AudioEncoder::Spec spec;
    spec.muxer = "flac";
    spec.encoder = "flac";
    spec.rate = 8000;
    spec.frames = 80000;
    // Noise, so that the audio and not the header makes up the file's bytes.
    const auto noise = [](int, qint64 f) {
        return 0.3f * (float(quint32(f * 2654435761u) >> 8) / float(1 << 24) * 2.0f - 1.0f);
    };
    ASSERT_EQ(AudioEncoder::write(whole, spec, noise), QString());
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath("cut.flac");
    ASSERT_TRUE(WavWriter::writeBytes(cut, in.read(in.size() / 2)));
    const std::optional<AudioOverview> overview = audioOverview(cut, 10);
    ASSERT_TRUE(overview.has_value());
    EXPECT_DOUBLE_EQ(overview->duration, 10.0);
    ASSERT_EQ(overview->peaks.size(), 10u);
    for (size_t b = 0; b < 4; ++b)
        EXPECT_NEAR(overview->peaks[b], 0.3f, 0.01) << b;
    for (size_t b = 6; b < 10; ++b)
        EXPECT_EQ(overview->peaks[b], 0.0f) << b;
}

// The block loop on its own, fed by a reader that fails on demand.
struct ScriptedReader {
    std::vector<qint64> blocks;  // frames per read; -1 = read fault
    size_t next = 0;
    qint64 delivered = 0;

    bool operator()(AudioBuffer &buffer)
    {
        if (next >= blocks.size()) {
            buffer.frameLength = 0;
            return true;
        }
        const qint64 n = blocks[next++];
        if (n < 0)
            return false;
        buffer.frameLength = n;
        for (qint64 i = 0; i < n; ++i)
            buffer.channels[0][size_t(i)] = 0.5f;
        delivered += n;
        return true;
    }
};

TEST(AudioOverviewTest, ReadFaultKeepsThePeaksSoFar)
{
    AudioBuffer buffer(1, 100);
    ScriptedReader reader{{100, 100, -1, 100}};
    const std::vector<float> peaks = overviewPeaks(400, 4, buffer, std::ref(reader));
    EXPECT_EQ(peaks, std::vector<float>({0.5f, 0.5f, 0.0f, 0.0f}));
}

TEST(AudioOverviewTest, ReadFaultOnTheFirstBlockGivesNoPeaks)
{
    AudioBuffer buffer(1, 100);
    ScriptedReader reader{{-1}};
    EXPECT_TRUE(overviewPeaks(400, 4, buffer, std::ref(reader)).empty());
    ScriptedReader empty{{0}};
    EXPECT_TRUE(overviewPeaks(400, 4, buffer, std::ref(empty)).empty());
}

TEST(AudioOverviewTest, ReadingStopsAtTheStatedLength)
{
    AudioBuffer buffer(1, 100);
    ScriptedReader reader{{100, 100, 100, 100}};
    const std::vector<float> peaks = overviewPeaks(150, 3, buffer, std::ref(reader));
    EXPECT_EQ(reader.delivered, 200);
    EXPECT_EQ(peaks, std::vector<float>({0.5f, 0.5f, 0.5f}));
}

} // namespace
