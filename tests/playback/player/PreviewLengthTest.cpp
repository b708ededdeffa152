#include "AudioFile.h"
#include "AudioPlayer.h"
#include "LengthCases.h"
#include "SilentPlayer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace {

qint64 nanosecondsFor(qint64 frames, int rate)
{
    return (frames * ManualClock::kSecond + rate - 1) / rate;
}

// A silent preview on a hand-moved clock: one frame short of `frames` it is still playing
// there, and a moment later it has finished.
void expectPlaysExactly(const QString &path, qint64 frames, int rate)
{
    ManualClock clock;
    QString error;
    std::unique_ptr<AudioPlayer> player = silentPlayer(path, clock, &error);
    ASSERT_TRUE(player) << error.toStdString();
    // A lossy file's length is counted beside playback and lands a moment later.
    ASSERT_TRUE(waitUntil([&] { return player->durationExact(); }, 10000));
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

class PreviewLengthTest : public ::testing::TestWithParam<LengthCase> {};

// The decoder's tests prove its length is what a full decode yields; a preview plays exactly it.
TEST_P(PreviewLengthTest, PreviewPlaysTheDecodedLength)
{
    const LengthCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sound.") + c.extension);
    AudioEncoder::Spec spec;
    ASSERT_EQ(writeLengthCase(c, path, spec), QString());

    QString error;
    std::unique_ptr<AudioFile> file = AudioFile::open(path, &error);
    ASSERT_TRUE(file) << error.toStdString();
    ASSERT_EQ(file->sampleRate(), c.rate);
    // A real sound, give or take the codec's priming and padding.
    ASSERT_NEAR(double(file->length()), double(spec.frames), 2500.0);

    expectPlaysExactly(path, file->length(), c.rate);
}

INSTANTIATE_TEST_SUITE_P(Formats, PreviewLengthTest, ::testing::ValuesIn(kLengths),
                         [](const ::testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

} // namespace
