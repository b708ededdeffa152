/*
 * Checks AudioPlayer on a one-second tone: creation, position, seeking, looping, stopping and the
 * finished signal. Most tests use a ManualClock, so playing time moves only when the test calls
 * advance(). Decoding still runs on its own thread in real time, so after an advance the position
 * is awaited with reaches() and not read straight away. One test uses the default output instead
 * and plays a short file in real time.
 */
#include "AudioPlayer.h"
#include "AudioEncoder.h"
#include "WavWriter.h"
#include "SilentPlayer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

// Gives each test its own folder, tone file and clock. Players are locals of the test body, so
// they are destroyed before the clock and folder they were made from.
class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("second.wav");
        // 44100 frames at 44100 Hz make exactly 1 s, the length that the positions in the tests
        // count on.
        ASSERT_TRUE(WavWriter::writeBytes(path, WavWriter::floatWav(44100, 2, 44100, AudioEncoder::tone)));
    }

    // Returns null if creation failed. EXPECT is used because the ASSERT macros return without a
    // value and so do not compile in a function that returns one.
    std::unique_ptr<AudioPlayer> makePlayer()
    {
        QString error;
        std::unique_ptr<AudioPlayer> player = silentPlayer(path, clock, &error);
        EXPECT_TRUE(player) << error.toStdString();
        return player;
    }

    // The position catches up with the clock once the decoding thread has delivered.
    static bool reaches(const AudioPlayer &player, double seconds)
    {
        return waitUntil([&] { return std::abs(player.currentTime() - seconds) < 1e-6; }, 5000);
    }

    // Handles events for at least the given time. It serves checks that nothing more happens,
    // where there is no condition to wait for.
    static void settle(int ms = 100)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QTemporaryDir dir;
    QString path;
    ManualClock clock;
};

TEST_F(AudioPlayerTest, CreationNeedsADecodableFile)
{
    QString error;
    EXPECT_FALSE(AudioPlayer::create(dir.filePath("missing.wav"), &error));
    EXPECT_FALSE(error.isEmpty());
    const QString text = dir.filePath("notes.mp3");
    // The contents decide, not the extension: text in a file named .mp3 is refused.
    ASSERT_TRUE(WavWriter::writeBytes(text, "not audio at all"));
    // The error argument may be left out.
    EXPECT_FALSE(AudioPlayer::create(text));
    EXPECT_FALSE(AudioPlayer::canPlay(text));
    EXPECT_TRUE(AudioPlayer::canPlay(path));
}

TEST_F(AudioPlayerTest, FreshPlayerState)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->duration(), 1.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->numberOfLoops(), 0);
    player->setVolume(0.65);
    EXPECT_DOUBLE_EQ(player->volume(), 0.65);
    // Volumes above 1 are cut to 1.
    player->setVolume(3);
    EXPECT_DOUBLE_EQ(player->volume(), 1.0);
}

TEST_F(AudioPlayerTest, PositionFollowsTheClockAndPauseHoldsIt)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    clock.advance(0.25);
    EXPECT_TRUE(reaches(*player, 0.25)) << player->currentTime();

    player->pause();
    EXPECT_FALSE(player->isPlaying());
    // A whole second passes on the clock during the pause and must not count.
    clock.advance(1.0);
    settle();
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.25);

    ASSERT_TRUE(player->play());
    clock.advance(0.1);
    // 0.25 before the pause plus 0.1 after it gives 0.35.
    EXPECT_TRUE(reaches(*player, 0.35)) << player->currentTime();
}

TEST_F(AudioPlayerTest, SeekMovesThePositionAtOnce)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    // Before playing: the seek is where playback starts.
    player->setCurrentTime(0.5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    ASSERT_TRUE(player->play());
    clock.advance(0.1);
    EXPECT_TRUE(reaches(*player, 0.6)) << player->currentTime();
    // While playing, and past the ends.
    player->setCurrentTime(0.2);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.2);
    EXPECT_TRUE(player->isPlaying());
    // A position before the start is cut to 0.
    player->setCurrentTime(-4);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
    player->setCurrentTime(0.999);
    // This leads to 0.9995, still short of the end, so the player does not finish and rewind to 0
    // before the check.
    clock.advance(0.0005);
    EXPECT_TRUE(waitUntil([&] { return player->currentTime() > 0.999; }, 5000));
}

TEST_F(AudioPlayerTest, EndRewindsAndSignalsOnce)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    QSignalSpy finished(player.get(), &AudioPlayer::finished);
    ASSERT_TRUE(player->play());
    clock.advance(0.9);
    EXPECT_TRUE(reaches(*player, 0.9));
    EXPECT_EQ(finished.count(), 0);
    // The clock total is now 1.4 s, past the end of the file. The position must go back to 0 and
    // not carry the extra 0.4 over.
    clock.advance(0.5);
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }, 5000));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
    // Leaves time for a second signal, if there were one, to arrive before the count is checked
    // again.
    settle();
    EXPECT_EQ(finished.count(), 1);

    // The same player plays again from the start.
    ASSERT_TRUE(player->play());
    clock.advance(0.3);
    EXPECT_TRUE(reaches(*player, 0.3));
}

TEST_F(AudioPlayerTest, LoopsPlayTheFileAgain)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    QSignalSpy finished(player.get(), &AudioPlayer::finished);
    // One loop means one repeat, so the file plays twice, 2 s in all.
    player->setNumberOfLoops(1);
    ASSERT_TRUE(player->play());
    clock.advance(0.75);
    EXPECT_TRUE(reaches(*player, 0.75));
    clock.advance(0.5);
    // 1.25 s of playing is 0.25 s into the second pass, and finished has not been sent at the
    // turn.
    EXPECT_TRUE(reaches(*player, 0.25)) << player->currentTime();
    EXPECT_EQ(finished.count(), 0);
    // The total of 2.25 s is past both passes.
    clock.advance(1.0);
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }, 5000));
}

TEST_F(AudioPlayerTest, EndlessLoopNeverFinishes)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    QSignalSpy finished(player.get(), &AudioPlayer::finished);
    player->setNumberOfLoops(-1);
    EXPECT_EQ(player->numberOfLoops(), -1);
    ASSERT_TRUE(player->play());
    for (int i = 0; i < 5; ++i) {
        clock.advance(0.5);
        // Each step is half the file, so even steps end at 0.5 and odd ones exactly on the turn,
        // which must read 0.0 and not 1.0.
        EXPECT_TRUE(reaches(*player, i % 2 ? 0.0 : 0.5)) << i << ": " << player->currentTime();
    }
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(player->isPlaying());
    player->stop();
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(AudioPlayerTest, StopKeepsThePosition)
{
    std::unique_ptr<AudioPlayer> player = makePlayer();
    ASSERT_TRUE(player->play());
    clock.advance(0.4);
    EXPECT_TRUE(reaches(*player, 0.4));
    // Unlike reaching the end, stop() does not rewind.
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    clock.advance(0.4);
    settle();
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.4);
}

TEST_F(AudioPlayerTest, PlaysToTheEndWithTheDefaultOutput)
{
    // Whatever output this machine has (a device or none), a short file plays out in real time.
    const QString shortFile = dir.filePath("short.wav");
    // 8820 frames at 44100 Hz last 0.2 s.
    ASSERT_TRUE(WavWriter::writeBytes(shortFile, WavWriter::floatWav(44100, 1, 8820, AudioEncoder::tone)));
    std::unique_ptr<AudioPlayer> player = AudioPlayer::create(shortFile);
    ASSERT_TRUE(player);
    QSignalSpy finished(player.get(), &AudioPlayer::finished);
    player->setVolume(0);
    ASSERT_TRUE(player->play());
    // The position has to be seen moving before the end, because finishing sets it back to 0.
    EXPECT_TRUE(waitUntil([&] { return player->currentTime() > 0.05; }, 5000));
    EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }, 10000));
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(AudioPlayerTest, DroppingAPlayingPlayerIsSafe)
{
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<AudioPlayer> player = makePlayer();
        ASSERT_TRUE(player->play());
        // The clock moves by 0 to 0.19 s, so the player is destroyed at a different point each
        // round, still playing and just after a seek.
        clock.advance(0.01 * i);
        player->setCurrentTime(0.3);
        QCoreApplication::processEvents();
    }
}

} // namespace
