#include "AudioFile.h"
#include "AudioOverview.h"
#include "AudioPlayer.h"
#include "FixtureEncoder.h"
#include "ManualClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Every frame a decode of the whole stream yields, with no length to stop it.
qint64 decodedFrames(const QString &path)
{
    QString error;
    std::unique_ptr<AudioFile> file = AudioFile::open(path, &error, AudioFile::Length::Stated);
    EXPECT_TRUE(file) << error.toStdString();
    if (!file)
        return -1;
    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    qint64 total = 0;
    while (file->read(buffer) && buffer.frameLength > 0)
        total += buffer.frameLength;
    return total;
}

qint64 nanosecondsFor(qint64 frames, int rate)
{
    return (frames * ManualClock::kSecond + rate - 1) / rate;
}

// A silent preview on a hand-moved clock: one frame short of `frames` it is still playing
// there, and a moment later it has finished.
void expectPlaysExactly(const QString &path, qint64 frames, int rate)
{
    ManualClock clock;
    AudioPlayer::Options options;
    options.useDevice = false;
    options.clock = clock.function();
    QString error;
    std::unique_ptr<AudioPlayer> player = AudioPlayer::create(path, options, &error);
    ASSERT_TRUE(player) << error.toStdString();
    EXPECT_DOUBLE_EQ(player->duration(), double(frames) / rate);
    QSignalSpy finished(player.get(), &AudioPlayer::finished);
    ASSERT_TRUE(player->play());
    clock.advanceNanoseconds(nanosecondsFor(frames - 1, rate));
    EXPECT_TRUE(waitUntil([&] { return std::llround(player->currentTime() * rate) == frames - 1; }, 10000))
        << "stopped at frame " << player->currentTime() * rate << " of " << frames;
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(player->isPlaying());
    clock.advanceNanoseconds(nanosecondsFor(2, rate));
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }, 10000));
}

struct LengthCase {
    const char *name;
    const char *extension;
    const char *muxer;
    const char *encoder;
    int rate;
    qint64 bitRate;
    int vbrQuality;
    const char *muxerOption;  // "key=value" or nullptr
    // How far the length may lie below what a decode yields: FFmpeg's AAC decoder delivers
    // the padding of the last codec frame that an MP4 edit list cuts off.
    qint64 slack;
    // The container's own figure is an estimate far from the true length: the fault this
    // table guards against shows in the fixture.
    bool estimateMisses;
};

const LengthCase kLengths[] = {
    {"Wav", "wav", "wav", "pcm_s16le", 44100, 0, -1, nullptr, 0, false},
    {"Aiff", "aiff", "aiff", "pcm_s24be", 44100, 0, -1, nullptr, 0, false},
    {"Flac", "flac", "flac", "flac", 44100, 0, -1, nullptr, 0, false},
    {"CafPcm", "caf", "caf", "pcm_s16le", 44100, 0, -1, nullptr, 0, false},
    {"CafAlac", "caf", "caf", "alac", 44100, 0, -1, nullptr, 0, false},
    {"Mp3CbrXing", "mp3", "mp3", "libmp3lame", 44100, 128000, -1, nullptr, 0, false},
    {"Mp3CbrNoXing", "mp3", "mp3", "libmp3lame", 44100, 128000, -1, "write_xing=0", 0, false},
    {"Mp3VbrXing", "mp3", "mp3", "libmp3lame", 44100, 0, 4, nullptr, 0, false},
    {"Mp3VbrNoXing", "mp3", "mp3", "libmp3lame", 44100, 0, 4, "write_xing=0", 0, true},
    {"AdtsAac", "aac", "adts", "aac", 44100, 128000, -1, nullptr, 0, true},
    {"M4aAac", "m4a", "ipod", "aac", 44100, 128000, -1, nullptr, 1024, false},
    {"M4aAlac", "m4a", "ipod", "alac", 44100, 0, -1, nullptr, 0, false},
    {"OggVorbis", "ogg", "ogg", "libvorbis", 44100, 0, -1, nullptr, 0, false},
    {"Opus", "opus", "opus", "libopus", 48000, 0, -1, nullptr, 0, false},
    {"Wma", "wma", "asf", "wmav2", 44100, 128000, -1, nullptr, 0, false},
};

class AudioLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(AudioLengthTest, LengthIsWhatDecodesAndPreviewPlaysIt)
{
    const LengthCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sound.") + c.extension);
    FixtureEncoder::Spec spec;
    spec.muxer = c.muxer;
    spec.encoder = c.encoder;
    spec.rate = c.rate;
    spec.channels = 2;
    spec.frames = qint64(c.rate) * 3 + 1234;
    spec.bitRate = c.bitRate;
    spec.vbrQuality = c.vbrQuality;
    if (c.muxerOption) {
        const QList<QByteArray> option = QByteArray(c.muxerOption).split('=');
        spec.muxerOptions = {{option[0], option[1]}};
    }
    ASSERT_EQ(FixtureEncoder::write(path, spec, FixtureEncoder::quietThenNoise(spec.frames)), QString());

    const qint64 decoded = decodedFrames(path);
    // The decode is real: the frames written, give or take the codec's priming and padding.
    ASSERT_NEAR(double(decoded), double(spec.frames), 2500.0);

    QString error;
    std::unique_ptr<AudioFile> file = AudioFile::open(path, &error);
    ASSERT_TRUE(file) << error.toStdString();
    ASSERT_EQ(file->sampleRate(), c.rate);
    const qint64 length = file->length();
    EXPECT_LE(length, decoded);
    EXPECT_GE(length, decoded - c.slack);
    if (c.estimateMisses) {
        std::unique_ptr<AudioFile> stated = AudioFile::open(path, &error, AudioFile::Length::Stated);
        ASSERT_TRUE(stated);
        EXPECT_GT(std::abs(stated->length() - decoded), decoded / 10) << stated->length();
    }

    // Reading delivers exactly that many frames, and the waveform spans them.
    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    qint64 read = 0;
    while (file->read(buffer) && buffer.frameLength > 0)
        read += buffer.frameLength;
    EXPECT_EQ(read, length);
    const std::optional<AudioOverview> overview = audioOverview(path);
    ASSERT_TRUE(overview.has_value());
    EXPECT_DOUBLE_EQ(overview->duration, double(length) / c.rate);
    EXPECT_EQ(overview->peaks.size(), 280u);

    expectPlaysExactly(path, length, c.rate);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioLengthTest, ::testing::ValuesIn(kLengths),
                         [](const ::testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

} // namespace
