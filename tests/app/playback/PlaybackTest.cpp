#include "ActionButton.h"
#include "AudioPlayer.h"
#include "BrowserTable.h"
#include "TruncatingLabel.h"
#include "WaveView.h"
#include "../browser/BrowserFixture.h"
#include "../../playback/player/ManualClock.h"

#include <QLabel>
#include <QTest>
#include <cmath>

namespace {

using Playback = BrowserFixture;

const QString failureHint = QStringLiteral("无法试听此文件，可在文件管理器中显示后检查格式或位置。");

// The preview plays into nothing on a clock the test moves: play, pause and resume are checked
// against exact positions, not against however much real time passed.
TEST_F(Playback, PlayPauseAndResumeFromThePausedPosition)
{
    constexpr int rate = 22050;
    ManualClock clock;
    const auto advanceFrames = [&](qint64 frames) {
        clock.advanceNanoseconds((frames * ManualClock::kSecond + rate - 1) / rate);
    };
    const auto frameOf = [](const AudioPlayer &player) { return std::llround(player.currentTime() * rate); };
    AudioPlayer::Options options;
    options.useDevice = false;
    options.clock = clock.function();
    controller->playback().setPlayerOptions(options);

    views().results->selectRow(2);   // 1.2 s
    browser().pressPlay();
    ASSERT_TRUE(browser().player());
    AudioPlayer &player = *browser().player();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(views().playButton->text(), "暂停");
    EXPECT_EQ(views().playButton->symbol(), "pause.fill");
    EXPECT_DOUBLE_EQ(player.volume(), 0.65);

    // A quarter of a second of playing.
    advanceFrames(5513);
    ASSERT_TRUE(waitUntil([&] { return frameOf(player) == 5513; }, 5000)) << frameOf(player);
    browser().pressPlay();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(views().playButton->text(), "继续试听");
    EXPECT_EQ(views().playButton->symbol(), "play.fill");
    EXPECT_EQ(frameOf(player), 5513);

    // Time passing while paused moves nothing.
    advanceFrames(3308);
    QCoreApplication::processEvents();
    EXPECT_EQ(frameOf(player), 5513);

    browser().pressPlay();
    EXPECT_EQ(browser().player(), &player);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(frameOf(player), 5513);
    EXPECT_EQ(views().playButton->text(), "暂停");

    // Playing on from where it paused, not from where the clock went meanwhile.
    advanceFrames(2205);
    ASSERT_TRUE(waitUntil([&] { return frameOf(player) == 5513 + 2205; }, 5000)) << frameOf(player);

    // The clock follows the player.
    ASSERT_TRUE(waitUntil([&] { return views().time->text() == "0:00.35 / 0:01.20"; }))
        << views().time->text().toStdString();
    EXPECT_GT(views().wave->progress(), 0);
}

TEST_F(Playback, SeekBeforeTheFirstPlayStartsThere)
{
    views().results->selectRow(2);
    ASSERT_EQ(waitForOverview("riser-1"), true);
    controller->playback().seek(0.5);
    EXPECT_EQ(controller->playback().pendingSeek(), 0.5);
    EXPECT_EQ(views().wave->progress(), 0.5);
    EXPECT_FALSE(browser().player());
    browser().pressPlay();
    ASSERT_TRUE(browser().player());
    EXPECT_FALSE(controller->playback().pendingSeek());
    EXPECT_GE(browser().player()->currentTime(), 0.6 - 1e-6);
    EXPECT_LT(browser().player()->currentTime(), 0.75);
}

TEST_F(Playback, SeekAtTheFarRightStaysJustBeforeTheEnd)
{
    views().results->selectRow(2);
    controller->playback().seek(1.0);
    EXPECT_EQ(controller->playback().pendingSeek(), 0.999);

    browser().pressPlay();
    ASSERT_TRUE(browser().player());
    browser().pressPlay();   // paused, so the position stays where the seek put it
    controller->playback().seek(1.0);
    const double duration = browser().player()->duration();
    EXPECT_NEAR(browser().player()->currentTime(), duration - 0.001, 1.0 / 22050);
    EXPECT_LT(browser().player()->currentTime(), duration);
    EXPECT_EQ(views().playButton->text(), "继续试听");
    // The readout follows the player, not the click.
    EXPECT_NEAR(views().wave->progress(), (duration - 0.001) / duration, 1e-4);
}

TEST_F(Playback, FinishingResetsButtonProgressAndReadout)
{
    views().results->selectRow(0);   // 0.6 s
    browser().pressPlay();
    ASSERT_TRUE(browser().player());
    ASSERT_TRUE(waitUntil([&] { return views().playButton->text() == "试听"; }, 5000));
    EXPECT_EQ(views().playButton->symbol(), "play.fill");
    ASSERT_TRUE(browser().player());   // kept for the next play
    EXPECT_DOUBLE_EQ(browser().player()->currentTime(), 0);
    EXPECT_EQ(views().wave->progress(), 0);
    EXPECT_EQ(views().time->text(), "0:00.00 / 0:00.60");

    // The next play starts from the beginning with the same player.
    AudioPlayer *same = browser().player();
    browser().pressPlay();
    EXPECT_EQ(browser().player(), same);
    EXPECT_TRUE(browser().player()->isPlaying());
    EXPECT_LT(browser().player()->currentTime(), 0.2);
}

TEST_F(Playback, NewSelectionStopsPlaybackAtOnce)
{
    views().results->selectRow(2);
    browser().pressPlay();
    ASSERT_TRUE(browser().player());
    controller->playback().seek(0.3);
    views().results->selectRow(1);
    EXPECT_FALSE(browser().player());
    EXPECT_FALSE(controller->playback().pendingSeek());
    EXPECT_EQ(views().playButton->text(), "试听");
    EXPECT_EQ(views().time->text(), "0:00.00");
    EXPECT_EQ(views().wave->progress(), 0);
}

TEST_F(Playback, SpaceInTheListPlaysAndWithoutSelectionDoesNothing)
{
    views().results->setFocus();
    ASSERT_EQ(views().window->focusWidget(), views().results);
    QTest::keyClick(views().results, Qt::Key_Space);
    EXPECT_FALSE(browser().player());
    EXPECT_EQ(views().playButton->text(), "试听");
    EXPECT_FALSE(browser().selected());

    views().results->selectRow(2);
    views().results->setFocus();
    QTest::keyClick(views().results, Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(browser().player());
    EXPECT_EQ(views().playButton->text(), "暂停");
    QTest::keyClick(views().results, Qt::Key_Space);
    EXPECT_EQ(views().playButton->text(), "继续试听");
    // The space did not move the selection.
    EXPECT_EQ(views().results->selectedRow(), 2);
}

TEST_F(Playback, UndecodableFileKeepsTheButtonAndShowsTheHint)
{
    breakSoundFile(3);
    views().results->selectRow(3);
    browser().pressPlay();
    EXPECT_FALSE(browser().player());
    EXPECT_EQ(views().playButton->text(), "试听");
    EXPECT_EQ(views().hint->text(), failureHint);
    // Nothing was kept, so the next attempt tries again (and fails the same way).
    browser().pressPlay();
    EXPECT_FALSE(browser().player());
}

} // namespace
