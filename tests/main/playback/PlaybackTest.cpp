/*
 * Checks how the controller plays the selected result and keeps the button, clock text and
 * waveform in step with the player. playSelection() works as a toggle: it creates the player when
 * there is none, then pauses and resumes that same one. A seek made before a player exists is held
 * as a fraction in pendingSeek() and used up by the first play, while a new selection drops both.
 * These tests run in real time, so most positions are checked against a range.
 */
#include "ActionButton.h"
#include "AudioPlayer.h"
#include "BrowserTable.h"
#include "TruncatingLabel.h"
#include "WaveView.h"
#include "../browser/BrowserFixture.h"

#include <QLabel>
#include <QTest>
#include <cmath>

namespace {

using Playback = BrowserFixture;

const QString failureHint = QStringLiteral("无法试听此文件，可在 Finder 中定位后检查格式或位置。");

// One input and its expected text. The name becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores.
struct FormatCase {
    const char *name;
    double seconds;
    const char *text;
};

class TimeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TimeFormat, MinutesAndTwoDecimalSeconds)
{
    EXPECT_EQ(Controller::format(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeFormat,
                         ::testing::Values(FormatCase{"zero", 0, "0:00.00"}, FormatCase{"belowTen", 5.25, "0:05.25"},
                                           FormatCase{"overAMinute", 75.5, "1:15.50"},
                                           FormatCase{"anHour", 3600, "60:00.00"},
                                           FormatCase{"fraction", 0.6, "0:00.60"},
                                           FormatCase{"roundsUpWithinAMinute", 9.996, "0:10.00"},
                                           FormatCase{"justShortOfAMinute", 59.994, "0:59.99"},
                                           // The double nearest 59.995 lies just below it.
                                           FormatCase{"nearest59_995", 59.995, "0:59.99"},
                                           FormatCase{"firstToCarry", std::nextafter(59.995, 60.0), "1:00.00"},
                                           FormatCase{"carriesIntoTheMinute", 59.999, "1:00.00"},
                                           FormatCase{"justShortOfTwoMinutes", 119.994, "1:59.99"},
                                           FormatCase{"carriesIntoTheSecondMinute", 119.996, "2:00.00"},
                                           FormatCase{"carriesIntoTheHour", 3599.999, "60:00.00"},
                                           FormatCase{"carriesPastAnHour", 3659.9951, "61:00.00"},
                                           FormatCase{"notANumber", std::nan(""), "0:00.00"},
                                           FormatCase{"infinite", HUGE_VAL, "0:00.00"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Playback, PlayPauseAndResumeFromThePausedPosition)
{
    controller->results()->selectRow(2);   // 1.2 s
    controller->playSelection();
    ASSERT_TRUE(controller->player());
    EXPECT_TRUE(controller->player()->isPlaying());
    EXPECT_EQ(controller->playButton()->text(), "暂停");
    EXPECT_EQ(controller->playButton()->symbol(), "pause.fill");
    EXPECT_DOUBLE_EQ(controller->player()->volume(), 0.65);

    // Real playing time, long enough for the position to pass the 0.05 s checked below.
    QTest::qWait(250);
    controller->playSelection();
    EXPECT_FALSE(controller->player()->isPlaying());
    EXPECT_EQ(controller->playButton()->text(), "继续试听");
    EXPECT_EQ(controller->playButton()->symbol(), "play.fill");
    const double paused = controller->player()->currentTime();
    EXPECT_GT(paused, 0.05);
    // The position must not creep on while paused.
    QTest::qWait(150);
    EXPECT_DOUBLE_EQ(controller->player()->currentTime(), paused);

    // Keeping the pointer shows that resuming reuses the player. A new one would start from 0 and
    // lose the paused position.
    AudioPlayer *same = controller->player();
    controller->playSelection();
    EXPECT_EQ(controller->player(), same);
    EXPECT_TRUE(controller->player()->isPlaying());
    EXPECT_GE(controller->player()->currentTime(), paused);
    EXPECT_LT(controller->player()->currentTime(), paused + 0.1);
    EXPECT_EQ(controller->playButton()->text(), "暂停");

    // The clock follows the player.
    ASSERT_TRUE(waitUntil([&] { return controller->time()->text().startsWith("0:00.") &&
                                       controller->time()->text().endsWith(" / 0:01.20"); }));
    EXPECT_GT(controller->wave()->progress(), 0);
}

TEST_F(Playback, SeekBeforeTheFirstPlayStartsThere)
{
    controller->results()->selectRow(2);
    // The peaks arrive some time after the selection, so the test waits until the waveform has
    // them before seeking.
    ASSERT_TRUE(waitUntil([&] { return !controller->wave()->peaks().empty(); }));
    // Half of the 1.2 s file is 0.6 s, which is where the first play must begin.
    controller->seek(0.5);
    EXPECT_EQ(controller->pendingSeek(), 0.5);
    EXPECT_EQ(controller->wave()->progress(), 0.5);
    // Seeking alone must not create a player. The fraction waits in pendingSeek() instead.
    EXPECT_FALSE(controller->player());
    controller->playSelection();
    ASSERT_TRUE(controller->player());
    EXPECT_FALSE(controller->pendingSeek());
    EXPECT_GE(controller->player()->currentTime(), 0.6 - 1e-6);
    // The upper limit leaves 0.15 s for playback to run on before the position is read.
    EXPECT_LT(controller->player()->currentTime(), 0.75);
}

TEST_F(Playback, SeekAtTheFarRightStaysJustBeforeTheEnd)
{
    controller->results()->selectRow(2);
    controller->seek(1.0);
    // Without a player the fraction is capped at 0.999, which is 1.1988 s of this 1.2 s file.
    EXPECT_EQ(controller->pendingSeek(), 0.999);

    controller->playSelection();
    ASSERT_TRUE(controller->player());
    controller->playSelection();   // paused, so the position stays where the seek put it
    controller->seek(1.0);
    const double duration = controller->player()->duration();
    // With a player the limit is a time, 1 ms before the end, so about 1.199 s here. The tolerance
    // is about 45 microseconds.
    EXPECT_NEAR(controller->player()->currentTime(), duration - 0.001, 1.0 / 22050);
    EXPECT_LT(controller->player()->currentTime(), duration);
    EXPECT_EQ(controller->playButton()->text(), "继续试听");
    // The readout follows the player, not the click.
    EXPECT_NEAR(controller->wave()->progress(), (duration - 0.001) / duration, 1e-4);
}

TEST_F(Playback, FinishingResetsButtonProgressAndReadout)
{
    controller->results()->selectRow(0);   // 0.6 s
    controller->playSelection();
    ASSERT_TRUE(controller->player());
    // This label means idle, unlike the "继续试听" shown when paused, so waiting for it waits for the
    // end of the file.
    ASSERT_TRUE(waitUntil([&] { return controller->playButton()->text() == "试听"; }, 5000));
    EXPECT_EQ(controller->playButton()->symbol(), "play.fill");
    ASSERT_TRUE(controller->player());   // kept for the next play
    EXPECT_DOUBLE_EQ(controller->player()->currentTime(), 0);
    EXPECT_EQ(controller->wave()->progress(), 0);
    EXPECT_EQ(controller->time()->text(), "0:00.00 / 0:00.60");

    // The next play starts from the beginning with the same player.
    AudioPlayer *same = controller->player();
    controller->playSelection();
    EXPECT_EQ(controller->player(), same);
    EXPECT_TRUE(controller->player()->isPlaying());
    // A player that had kept its end position would read close to 0.6 here.
    EXPECT_LT(controller->player()->currentTime(), 0.2);
}

TEST_F(Playback, NewSelectionStopsPlaybackAtOnce)
{
    controller->results()->selectRow(2);
    controller->playSelection();
    ASSERT_TRUE(controller->player());
    controller->seek(0.3);
    controller->results()->selectRow(1);
    // The player and any held seek belong to the old row. If either survived, the next play could
    // use the wrong file or start in the middle of the new one.
    EXPECT_FALSE(controller->player());
    EXPECT_FALSE(controller->pendingSeek());
    EXPECT_EQ(controller->playButton()->text(), "试听");
    // With no player the clock shows the position alone, without the " / total" part.
    EXPECT_EQ(controller->time()->text(), "0:00.00");
    EXPECT_EQ(controller->wave()->progress(), 0);
}

TEST_F(Playback, SpaceInTheListPlaysAndWithoutSelectionDoesNothing)
{
    controller->results()->setFocus();
    ASSERT_EQ(controller->window()->focusWidget(), controller->results());
    // With no row selected, the key must neither start playback nor select a row, as the next
    // checks show.
    QTest::keyClick(controller->results(), Qt::Key_Space);
    EXPECT_FALSE(controller->player());
    EXPECT_EQ(controller->playButton()->text(), "试听");
    EXPECT_FALSE(controller->selected());

    controller->results()->selectRow(2);
    controller->results()->setFocus();
    // Shift does not change what the key does: this press starts playback and the plain one below
    // pauses it.
    QTest::keyClick(controller->results(), Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(controller->player());
    EXPECT_EQ(controller->playButton()->text(), "暂停");
    QTest::keyClick(controller->results(), Qt::Key_Space);
    EXPECT_EQ(controller->playButton()->text(), "继续试听");
    // The space did not move the selection.
    EXPECT_EQ(controller->results()->selectedRow(), 2);
}

TEST_F(Playback, UndecodableFileKeepsTheButtonAndShowsTheHint)
{
    const QString path = catalog.items.at(3).path;
    // The file is swapped after the catalog has listed it, so the row is still there and the
    // failure comes only on playing. Removing it first creates a new file instead of overwriting
    // the old data in place.
    QFile::remove(path);
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    controller->results()->selectRow(3);
    controller->playSelection();
    // A failed start leaves no player behind, which is why the button keeps its idle label and not
    // the pause one.
    EXPECT_FALSE(controller->player());
    EXPECT_EQ(controller->playButton()->text(), "试听");
    EXPECT_EQ(controller->hint()->text(), failureHint);
    // Nothing was kept, so the next attempt tries again (and fails the same way).
    controller->playSelection();
    EXPECT_FALSE(controller->player());
}

} // namespace
