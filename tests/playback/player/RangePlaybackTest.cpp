/*
 * Checks that playback of a frame range is exact to the frame, first in the decoder and then in
 * the player above it. The fixture writes one second of stereo sound whose samples encode their
 * own frame numbers. Decoder tests pull the samples and turn them back into frame numbers, so a
 * lost, repeated or misplaced frame shows up. Player tests have silent output: they move the
 * fixture's clock by a number of frames and wait for the position to arrive at the expected one.
 */
#include "AudioPlayer.h"
#include "AudioPreview.h"
#include "SilentPlayer.h"
#include "PlaybackDecoder.h"
#include "TestSupport.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr int kRate = 44100;
constexpr qint64 kFrames = 44100;

// Each frame's samples name the frame: +code on the left, -code on the right, exact in float.
float frameCode(int channel, qint64 frame)
{
    // Counting from 1 keeps frame 0 apart from silence, which reads back as -1. Dividing by a
    // power of two loses nothing, and the largest code, 44100 / 65536, is about 0.67 and so stays
    // below full scale.
    const float code = float(frame + 1) / 65536.0f;
    return channel == 0 ? code : -code;
}

qint64 nanosecondsFor(qint64 frames)
{
    // Rounded up so that the clock really reaches the frame: one frame lasts 22675.7 ns, so 22675
    // ns would still fall short of it and 22676 ns does not.
    return (frames * ManualClock::kSecond + kRate - 1) / kRate;
}

class RangePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("codes.wav");
        ASSERT_TRUE(WavWriter::writeBytes(path, WavWriter::floatWav(kRate, 2, kFrames, frameCode)));
    }

    // A decoder as the player makes one.
    std::unique_ptr<PlaybackDecoder> makeDecoder()
    {
        AudioBuffer first;
        QString error;
        std::unique_ptr<AudioFile> file = openPreview(path, first, &error, AudioFile::Length::Stated);
        EXPECT_TRUE(file) << error.toStdString();
        auto decoder = std::make_unique<PlaybackDecoder>(std::move(file), first);
        // Started before the tests set loops or a range, so those calls reach a decoder that is
        // already running.
        decoder->start();
        return decoder;
    }

    // Every frame the decoder hands out until it finishes (or `limit` frames), as frame numbers
    // read back from the codes; -1 for a frame whose two channels disagree.
    static std::vector<qint64> drain(PlaybackDecoder &decoder, qint64 limit, float gain = 1.0f)
    {
        std::vector<qint64> frames;
        std::vector<float> samples(2 * 4096);
        const bool ended = waitUntil([&] {
            while (qint64(frames.size()) < limit) {
                const qint64 got = decoder.pull(samples.data(), std::min<qint64>(4096, limit - qint64(frames.size())));
                for (qint64 i = 0; i < got; ++i) {
                    const float left = samples[size_t(2 * i)] / gain;
                    const float right = samples[size_t(2 * i + 1)] / gain;
                    frames.push_back(left == -right ? std::llround(left * 65536.0) - 1 : -1);
                }
                // Nothing pulled means either that the end has come or that the decoding thread is
                // behind. In the second case the false result makes waitUntil call again, and
                // `frames` keeps what was gathered so far.
                if (got == 0)
                    return decoder.finished();
            }
            return true;
        });
        EXPECT_TRUE(ended) << "the decoder stalled after " << frames.size() << " frames";
        return frames;
    }

    // The frame numbers from `start` up to but not including `end`, repeated `passes` times.
    static std::vector<qint64> span(qint64 start, qint64 end, int passes = 1)
    {
        std::vector<qint64> frames;
        for (int pass = 0; pass < passes; ++pass) {
            for (qint64 f = start; f < end; ++f)
                frames.push_back(f);
        }
        return frames;
    }

    std::unique_ptr<AudioPlayer> makePlayer()
    {
        QString error;
        std::unique_ptr<AudioPlayer> player = silentPlayer(path, clock, &error);
        EXPECT_TRUE(player) << error.toStdString();
        return player;
    }

    static qint64 frameOf(const AudioPlayer &player)
    {
        // Seconds times rate may land a hair beside the whole number, so it is rounded, not
        // truncated.
        return std::llround(player.currentTime() * kRate);
    }

    // The player's position reaches `frame` once the decoding thread has delivered.
    static bool reachesFrame(const AudioPlayer &player, qint64 frame)
    {
        // The test's clock stands still during the wait, so the position cannot run past `frame`
        // between two looks.
        return waitUntil([&] { return frameOf(player) == frame; }, 5000);
    }

    // Each call rounds up by less than a nanosecond, so a handful of steps in a row stays far from
    // adding a frame.
    void advanceFrames(qint64 frames) { clock.advanceNanoseconds(nanosecondsFor(frames)); }

    QTemporaryDir dir;
    QString path;
    ManualClock clock;
};

struct RangeCase {
    const char *name;
    qint64 start;
    qint64 end;       // as asked; -1: to the end of the file
    // Passes after the first: 2 means the range is heard three times.
    int loops;
    qint64 heardEnd;  // where it really ends
};

const RangeCase kRanges[] = {
    {"InsideTheFirstBlock", 100, 1100, 0, 1100},
    {"AcrossBlocks", 3000, 20000, 0, 20000},
    {"OneFrame", 12345, 12346, 0, 12346},
    {"ToTheFileEnd", 40000, kFrames, 0, kFrames},
    {"PastTheFileEnd", 40000, kFrames + 5000, 0, kFrames},
    {"TwoMorePasses", 5000, 9000, 2, 9000},
    {"WholeFileTwice", 0, -1, 1, kFrames},
};

class RangeFramesTest : public RangePlaybackTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeFramesTest, DecoderHandsOutExactlyTheRange)
{
    const RangeCase c = GetParam();
    std::unique_ptr<PlaybackDecoder> decoder = makeDecoder();
    decoder->setLoops(c.loops);
    decoder->setRange(c.start, c.end, c.start);
    EXPECT_EQ(decoder->position(), c.start);
    // The limit is well above the longest case, 88200 frames for the whole file twice, so a
    // correct decoder stops by finishing and not by the limit.
    const std::vector<qint64> frames = drain(*decoder, 10 * kFrames);
    EXPECT_TRUE(decoder->finished());
    const std::vector<qint64> wanted = span(c.start, c.heardEnd, c.loops + 1);
    // Compared first, so that a wrong length fails with two numbers before the contents are looked
    // at.
    ASSERT_EQ(frames.size(), wanted.size());
    EXPECT_EQ(frames, wanted);
    EXPECT_EQ(decoder->position(), c.heardEnd);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RangeFramesTest, ::testing::ValuesIn(kRanges),
                         [](const ::testing::TestParamInfo<RangeCase> &info) { return std::string(info.param.name); });

TEST_F(RangePlaybackTest, EndlessLoopOfARangeWrapsOnTheFrame)
{
    std::unique_ptr<PlaybackDecoder> decoder = makeDecoder();
    decoder->setLoops(-1);
    // Starting part-way in: the first pass plays from there, every later one from the start.
    decoder->setRange(2000, 6500, 5000);
    // 1500 frames finish the first pass, three full passes of 4500 follow, and 10 more show the
    // next wrap: 15010 in all. The limit is what ends the drain, as the loop has no end.
    const std::vector<qint64> frames = drain(*decoder, 1500 + 3 * 4500 + 10);
    std::vector<qint64> wanted = span(5000, 6500);
    for (qint64 f : span(2000, 6500, 3))
        wanted.push_back(f);
    for (qint64 f = 2000; f < 2010; ++f)
        wanted.push_back(f);
    EXPECT_EQ(frames, wanted);
    EXPECT_FALSE(decoder->finished());
}

TEST_F(RangePlaybackTest, ClearingTheRangeCarriesOnToTheFileEnd)
{
    std::unique_ptr<PlaybackDecoder> decoder = makeDecoder();
    decoder->setRange(1000, 2000, 1000);
    std::vector<qint64> frames = drain(*decoder, 500);
    // Frames 1000 to 1499 have been handed out, so 1500 is the next one due. The joined list must
    // show no gap or repeat where the range was dropped.
    decoder->setRange(0, -1, 1500);
    for (qint64 f : drain(*decoder, 10 * kFrames))
        frames.push_back(f);
    EXPECT_EQ(frames, span(1000, kFrames));
}

TEST_F(RangePlaybackTest, EmptyRangeEndsInsteadOfSpinning)
{
    std::unique_ptr<PlaybackDecoder> decoder = makeDecoder();
    // With endless loops an empty range is the hard case: every pass yields nothing, so wrapping
    // without a check would go on forever and drain would time out.
    decoder->setLoops(-1);
    decoder->setRange(3000, 3000, 3000);
    EXPECT_TRUE(drain(*decoder, kFrames).empty());
    EXPECT_TRUE(decoder->finished());
}

TEST_F(RangePlaybackTest, GainScalesEverySampleHandedOut)
{
    std::unique_ptr<PlaybackDecoder> decoder = makeDecoder();
    decoder->setGain(0.5f);
    decoder->setRange(7000, 9000, 7000);
    // Halving is exact in float, so the codes still read back.
    EXPECT_EQ(drain(*decoder, kFrames, 0.5f), span(7000, 9000));
}

TEST_F(RangePlaybackTest, PlayerPlaysFromTheRangeStartToItsEnd)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    QSignalSpy finished(player.get(), &AudioPlayer::finished);
    ASSERT_TRUE(player->setRange(10000, 30000));
    EXPECT_EQ(player->range(), (AudioPlayer::Range{10000, 30000}));
    EXPECT_EQ(frameOf(*player), 10000);
    ASSERT_TRUE(player->play());
    // From 10000 this lands on 29999, the last frame of the range, where the player must still be
    // playing; the two frames added later carry the clock past the end.
    advanceFrames(20000 - 1);
    EXPECT_TRUE(reachesFrame(*player, 30000 - 1)) << frameOf(*player);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(finished.count(), 0);
    advanceFrames(2);
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }, 5000));
    EXPECT_FALSE(player->isPlaying());
    // Rewound to the range's start, ready to play it again.
    EXPECT_EQ(frameOf(*player), 10000);
    ASSERT_TRUE(player->play());
    advanceFrames(500);
    EXPECT_TRUE(reachesFrame(*player, 10500));
}

TEST_F(RangePlaybackTest, PlayerStartsAtTheRangeFromOutsideIt)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    ASSERT_TRUE(player->setRange(20000, 25000));
    // Setting the range has already moved the position to 20000; this moves it to frame 39690,
    // beyond the range, so that play() has to bring it back.
    player->setCurrentTime(0.9);
    ASSERT_TRUE(player->play());
    EXPECT_EQ(frameOf(*player), 20000);
    advanceFrames(100);
    EXPECT_TRUE(reachesFrame(*player, 20100));

    // Paused inside the range, it resumes where it was.
    player->pause();
    ASSERT_TRUE(player->play());
    advanceFrames(100);
    EXPECT_TRUE(reachesFrame(*player, 20200));
}

TEST_F(RangePlaybackTest, PlayerLoopsTheRange)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    QSignalSpy finished(player.get(), &AudioPlayer::finished);
    player->setNumberOfLoops(-1);
    ASSERT_TRUE(player->setRange(4410, 8820));
    ASSERT_TRUE(player->play());
    // A pass is 4410 frames: each step of 3000 lands on a known frame of the range.
    qint64 played = 0;
    for (int step = 0; step < 6; ++step) {
        advanceFrames(3000);
        played += 3000;
        // The remainder folds the total into one pass: after 6000 frames it is 1590, so the
        // position is 6000; after 9000 it is 180, so the position is 4590.
        EXPECT_TRUE(reachesFrame(*player, 4410 + played % 4410)) << step << ": " << frameOf(*player);
    }
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(finished.count(), 0);

    // A count of loops: the range twice more, then the end.
    player->setNumberOfLoops(1);
    // Setting the same range again during playback starts it afresh at 4410 with the new loop
    // count. That is why 8819 frames, one short of two passes, end on frame 8819.
    ASSERT_TRUE(player->setRange(4410, 8820));
    advanceFrames(2 * 4410 - 1);
    EXPECT_TRUE(reachesFrame(*player, 8820 - 1));
    EXPECT_EQ(finished.count(), 0);
    advanceFrames(2);
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }, 5000));
}

TEST_F(RangePlaybackTest, ClearingTheRangeRestoresTheWholeSound)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    QSignalSpy finished(player.get(), &AudioPlayer::finished);
    player->setNumberOfLoops(-1);
    ASSERT_TRUE(player->setRange(1000, 2000));
    ASSERT_TRUE(player->play());
    advanceFrames(1500);
    EXPECT_TRUE(reachesFrame(*player, 1500));  // wrapped once

    player->clearRange();
    EXPECT_FALSE(player->range().has_value());
    EXPECT_EQ(frameOf(*player), 1500);
    // On past the old end, to the file's end and round to its start.
    advanceFrames(kFrames - 1500 + 700);
    EXPECT_TRUE(reachesFrame(*player, 700)) << frameOf(*player);

    // Taken up while playing: the pass under way becomes the last, and a file's length of frames
    // from 700 is more than enough to end it.
    player->setNumberOfLoops(0);
    advanceFrames(kFrames);
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }, 5000));
    EXPECT_EQ(frameOf(*player), 0);
}

TEST_F(RangePlaybackTest, RangesWithoutFramesAreRefused)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    ASSERT_TRUE(player->setRange(100, 200));
    EXPECT_FALSE(player->setRange(500, 500));
    EXPECT_FALSE(player->setRange(600, 500));
    EXPECT_FALSE(player->setRange(kFrames, kFrames + 10));
    // Cut to the file this range would be 0 to 0, so it counts as empty. None of the four refusals
    // may disturb the range set before them.
    EXPECT_FALSE(player->setRange(-50, 0));
    EXPECT_EQ(player->range(), (AudioPlayer::Range{100, 200}));
    // Cut to what the file holds.
    ASSERT_TRUE(player->setRange(-50, kFrames + 10));
    EXPECT_EQ(player->range(), (AudioPlayer::Range{0, kFrames}));
}

TEST_F(RangePlaybackTest, GainIsKeptApartFromVolume)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    EXPECT_EQ(player->gain(), 1.0);
    player->setVolume(0.5);
    player->setGain(2.5);
    EXPECT_EQ(player->gain(), 2.5);
    EXPECT_EQ(player->volume(), 0.5);
    // Negative, NaN and infinite gains are ignored, and the last valid value stays.
    player->setGain(-1);
    player->setGain(std::nan(""));
    player->setGain(HUGE_VAL);
    EXPECT_EQ(player->gain(), 2.5);
}

} // namespace
