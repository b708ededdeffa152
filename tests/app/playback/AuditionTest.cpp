#include "ActionButton.h"
#include "AudioBuffer.h"
#include "AudioFile.h"
#include "AudioPlayer.h"
#include "BrowserTable.h"
#include "ClipDrag.h"
#include "ClipMimeData.h"
#include "PreviewGain.h"
#include "PreviewLevels.h"
#include "TimeText.h"
#include "TruncatingLabel.h"
#include "WaveView.h"
#include "../../playback/player/ManualClock.h"
#include "../browser/BrowserFixture.h"

#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <cmath>

namespace {

constexpr int kRate = 22050;
// The riser of the test catalog: row 2, 1.2 s.
constexpr int kRiserRow = 2;
constexpr qint64 kRiserFrames = qint64(1.2 * kRate);

// Every sample of channel 0 of a file, as its decoder delivers them.
std::vector<float> decodedSamples(const QString &path)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    if (!file)
        return {};
    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    std::vector<float> samples;
    while (file->read(buffer) && buffer.frameLength > 0)
        samples.insert(samples.end(), buffer.channels[0].begin(), buffer.channels[0].begin() + buffer.frameLength);
    return samples;
}

// The window with players that play into nothing on a clock the test moves, clips written
// under the test's folder, and no level remembered from an earlier test.
class Audition : public BrowserFixture {
protected:
    void SetUp() override
    {
        QFile::remove(PreviewLevels::standardFile());
        BrowserFixture::SetUp();
        prepare();
    }

    void prepare()
    {
        AudioPlayer::Options options;
        options.useDevice = false;
        options.clock = clock.function();
        playback().setPlayerOptions(options);
        ClipCache cache;
        cache.folder = dir.filePath(QStringLiteral("clips"));
        playback().clipDrag().setCache(cache);
    }

    PlaybackController &playback() const { return controller->playback(); }

    // Selects a row as a click would and waits until its waveform is shown.
    void choose(int row)
    {
        views().results->selectRow(row);
        ASSERT_EQ(waitForOverview(browser().visibleSounds().at(row).id), true);
    }

    qreal xOf(double fraction) const
    {
        const QRectF plot = views().wave->plotRect();
        return plot.left() + plot.width() * fraction;
    }
    void mouse(QEvent::Type type, double fraction, Qt::MouseButtons buttons)
    {
        const QPointF at(xOf(fraction), views().wave->height() / 2.0);
        QMouseEvent event(type, at, views().wave->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(views().wave, &event);
    }
    void dragOnWave(double from, double to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void clickOnWave(double at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // The frame a drag to `fraction` of the waveform names.
    qint64 frameAt(double fraction) const
    {
        return std::llround(views().wave->fractionAt(xOf(fraction)) * double(kRiserFrames));
    }

    static qint64 frameOf(const AudioPlayer &player) { return std::llround(player.currentTime() * kRate); }
    void advanceFrames(qint64 frames) { clock.advanceNanoseconds((frames * ManualClock::kSecond + kRate - 1) / kRate); }
    void keyInList(Qt::Key key)
    {
        views().results->setFocus();
        QTest::keyClick(views().results, key);
    }

    ManualClock clock;
};

TEST_F(Audition, DragOnTheWaveformSelectsFramesThatPlayFromStartToEnd)
{
    choose(kRiserRow);
    dragOnWave(0.25, 0.5);
    const AudioPlayer::Range wanted{frameAt(0.25), frameAt(0.5)};
    ASSERT_EQ(playback().range(), wanted);
    // The drawing is the frames, not the pointer.
    ASSERT_TRUE(views().wave->selection());
    EXPECT_DOUBLE_EQ(views().wave->selection()->start, double(wanted.start) / kRiserFrames);
    EXPECT_DOUBLE_EQ(views().wave->selection()->end, double(wanted.end) / kRiserFrames);

    // Space plays the part from its start.
    keyInList(Qt::Key_Space);
    AudioPlayer *player = browser().player();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->range(), wanted);
    EXPECT_EQ(frameOf(*player), wanted.start);
    QSignalSpy finished(player, &AudioPlayer::finished);
    advanceFrames(wanted.end - wanted.start - 1);
    EXPECT_TRUE(waitUntil([&] { return frameOf(*player) == wanted.end - 1; }, 5000)) << frameOf(*player);
    EXPECT_TRUE(player->isPlaying());
    advanceFrames(2);
    ASSERT_TRUE(waitUntil([&] { return views().playButton->text() == QStringLiteral("试听"); }, 5000));
    EXPECT_EQ(finished.count(), 1);
    // Back at the part's start, still selected, ready to play it again.
    EXPECT_EQ(frameOf(*player), wanted.start);
    EXPECT_EQ(playback().range(), wanted);
}

TEST_F(Audition, SelectingBeforeAndWhilePlayingBothPlayThePart)
{
    choose(kRiserRow);
    browser().pressPlay();
    AudioPlayer *player = browser().player();
    ASSERT_TRUE(player);
    advanceFrames(1000);
    // The player's clock moves on its own thread: the part is drawn once it has played those
    // frames, so the advance cannot land after the part has put the position on its start.
    ASSERT_TRUE(waitUntil([&] { return frameOf(*player) == 1000; }, 5000)) << frameOf(*player);
    dragOnWave(0.6, 0.8);
    EXPECT_EQ(player->range(), (AudioPlayer::Range{frameAt(0.6), frameAt(0.8)}));
    EXPECT_EQ(frameOf(*player), frameAt(0.6));
}

TEST_F(Audition, PlainClickSeeksWithoutSelecting)
{
    choose(kRiserRow);
    clickOnWave(0.5);
    EXPECT_FALSE(playback().range());
    EXPECT_FALSE(views().wave->selection());
    EXPECT_NEAR(*playback().pendingSeek(), views().wave->fractionAt(xOf(0.5)), 1e-9);
}

// How the preview stood before the part was drawn: no player made yet, a player made and
// paused elsewhere, or one playing.
enum class Before { noPlayer, paused, playing };
// The press inside the part: a plain click, or the press that starts dragging the clip out.
enum class PressInside { click, dragOut };

struct PartCase {
    const char *name;
    Before before;
    PressInside press;
};

class PartStart : public Audition, public ::testing::WithParamInterface<PartCase> {
protected:
    // The preview as the case wants it before the part is drawn.
    void prepareBefore(Before before)
    {
        if (before == Before::noPlayer)
            return;
        browser().pressPlay();
        ASSERT_TRUE(browser().player());
        advanceFrames(kRiserFrames / 8);
        ASSERT_TRUE(waitUntil([&] { return frameOf(*browser().player()) > 0; }, 5000));
        if (before == Before::paused)
            browser().pressPlay();
        ASSERT_EQ(browser().player()->isPlaying(), before == Before::playing);
    }

    static QString readout(qint64 frame) { return TimeText::format(double(frame) / kRate) + " / 0:01.20"; }
};

TEST_P(PartStart, PressInsideNeverSeeksAndSpacePlaysFromTheFirstFrame)
{
    choose(kRiserRow);
    prepareBefore(GetParam().before);

    // Drawing the part puts the position on its first frame, and the readout says so at once.
    dragOnWave(0.25, 0.75);
    const AudioPlayer::Range part{frameAt(0.25), frameAt(0.75)};
    ASSERT_EQ(playback().range(), part);
    EXPECT_EQ(views().time->text(), readout(part.start));
    const double progress = views().wave->progress();

    // The drag itself runs the platform's drag loop; here it only prepares the clip.
    int dragsOut = 0;
    QObject::disconnect(views().wave, &WaveView::dragSelection, nullptr, nullptr);
    QObject::connect(views().wave, &WaveView::dragSelection, [&] {
        ++dragsOut;
        playback().prepareClip();
    });
    if (GetParam().press == PressInside::click)
        clickOnWave(0.5);
    else
        dragOnWave(0.5, 0.9);
    EXPECT_EQ(dragsOut, GetParam().press == PressInside::dragOut ? 1 : 0);
    EXPECT_EQ(playback().range(), part);
    EXPECT_EQ(views().time->text(), readout(part.start));
    EXPECT_DOUBLE_EQ(views().wave->progress(), progress);
    if (AudioPlayer *player = browser().player())
        EXPECT_EQ(frameOf(*player), part.start);

    // Space while the part plays stops it back on its first frame; Space then plays it from there.
    if (GetParam().before == Before::playing) {
        keyInList(Qt::Key_Space);
        ASSERT_FALSE(browser().player()->isPlaying());
        EXPECT_EQ(frameOf(*browser().player()), part.start);
        EXPECT_EQ(views().playButton->text(), QStringLiteral("试听"));
        EXPECT_EQ(views().time->text(), readout(part.start));
    }
    keyInList(Qt::Key_Space);
    AudioPlayer *player = browser().player();
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->range(), part);
    EXPECT_EQ(frameOf(*player), part.start);
    EXPECT_EQ(views().time->text(), readout(part.start));

    // Paused partway, the part starts over from its first frame too.
    advanceFrames(1000);
    ASSERT_TRUE(waitUntil([&] { return frameOf(*player) == part.start + 1000; }, 5000)) << frameOf(*player);
    keyInList(Qt::Key_Space);
    EXPECT_EQ(frameOf(*player), part.start);
    EXPECT_EQ(views().time->text(), readout(part.start));
    keyInList(Qt::Key_Space);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(frameOf(*player), part.start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PartStart,
    ::testing::Values(PartCase{"clickWithoutPlayer", Before::noPlayer, PressInside::click},
                      PartCase{"dragOutWithoutPlayer", Before::noPlayer, PressInside::dragOut},
                      PartCase{"clickWhilePaused", Before::paused, PressInside::click},
                      PartCase{"dragOutWhilePaused", Before::paused, PressInside::dragOut},
                      PartCase{"clickWhilePlaying", Before::playing, PressInside::click},
                      PartCase{"dragOutWhilePlaying", Before::playing, PressInside::dragOut}),
    [](const auto &info) { return std::string(info.param.name); });

struct SeekCase {
    const char *name;
    double fraction;
    const char *readout;
};

class SeekReadout : public Audition, public ::testing::WithParamInterface<SeekCase> {};

// A click outside any part moves the position and the readout, with or without a player, and
// play starts there.
TEST_P(SeekReadout, ReadoutFollowsAClickWithAndWithoutAPlayer)
{
    choose(kRiserRow);
    EXPECT_EQ(views().time->text(), "0:00.00 / 0:01.20");
    const QString expected = QString::fromUtf8(GetParam().readout) + " / 0:01.20";
    clickOnWave(GetParam().fraction);
    EXPECT_EQ(views().time->text(), expected);
    browser().pressPlay();
    AudioPlayer *player = browser().player();
    ASSERT_TRUE(player);
    EXPECT_EQ(TimeText::format(player->currentTime()), QString::fromUtf8(GetParam().readout));

    // Paused, the same click on a player made.
    browser().pressPlay();
    clickOnWave(0.1);
    ASSERT_NE(views().time->text(), expected);
    clickOnWave(GetParam().fraction);
    EXPECT_EQ(views().time->text(), expected);
    EXPECT_NEAR(views().wave->progress(), player->currentTime() / player->duration(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeekReadout,
                         ::testing::Values(SeekCase{"middle", 0.5, "0:00.60"}, SeekCase{"quarter", 0.25, "0:00.30"},
                                           // Just before the end, so play has something to play.
                                           SeekCase{"end", 1.0, "0:01.20"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Audition, EscClickOutsideAndAnotherSoundClearTheSelection)
{
    choose(kRiserRow);
    browser().pressPlay();
    ASSERT_TRUE(browser().player());

    dragOnWave(0.2, 0.4);
    ASSERT_TRUE(playback().range());
    keyInList(Qt::Key_Escape);
    EXPECT_FALSE(playback().range());
    EXPECT_FALSE(views().wave->selection());
    EXPECT_FALSE(browser().player()->range());

    dragOnWave(0.2, 0.4);
    ASSERT_TRUE(browser().player()->range());
    clickOnWave(0.3);   // inside: a seek within the part
    EXPECT_TRUE(playback().range());
    clickOnWave(0.7);   // outside: the part goes, the click seeks
    EXPECT_FALSE(playback().range());
    EXPECT_FALSE(browser().player()->range());
    EXPECT_NEAR(browser().player()->currentTime() / browser().player()->duration(),
                views().wave->fractionAt(xOf(0.7)), 1e-3);

    dragOnWave(0.2, 0.4);
    ASSERT_TRUE(playback().range());
    views().results->selectRow(0);
    EXPECT_FALSE(playback().range());
    EXPECT_FALSE(views().wave->selection());
}

TEST_F(Audition, LoopKeyAndButtonRepeatThePartOrTheWholeSound)
{
    choose(kRiserRow);
    EXPECT_TRUE(views().loopButton->isCheckable());
    EXPECT_FALSE(views().loopButton->isChecked());
    EXPECT_EQ(views().loopButton->label(), QStringLiteral("循环"));

    keyInList(Qt::Key_L);
    EXPECT_TRUE(playback().loops());
    EXPECT_TRUE(views().loopButton->isChecked());
    // A player made afterwards loops from the start.
    browser().pressPlay();
    AudioPlayer *player = browser().player();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->numberOfLoops(), -1);

    // Looping the part: past its end playback wraps to its start and goes on.
    dragOnWave(0.5, 0.6);
    const AudioPlayer::Range part{frameAt(0.5), frameAt(0.6)};
    QSignalSpy finished(player, &AudioPlayer::finished);
    advanceFrames(part.end - part.start + 100);
    EXPECT_TRUE(waitUntil([&] { return frameOf(*player) == part.start + 100; }, 5000)) << frameOf(*player);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(finished.count(), 0);

    views().loopButton->click();
    EXPECT_FALSE(playback().loops());
    EXPECT_EQ(player->numberOfLoops(), 0);
    keyInList(Qt::Key_L);
    EXPECT_EQ(player->numberOfLoops(), -1);
    // The loop stays on from one sound to the next, like a player's repeat switch.
    views().results->selectRow(0);
    EXPECT_TRUE(views().loopButton->isChecked());
}

TEST_F(Audition, AutoPlayStartsEachChosenSoundAndStopsThePrevious)
{
    views().autoPlayButton->click();
    EXPECT_TRUE(playback().autoPlay());
    EXPECT_TRUE(views().autoPlayButton->isChecked());

    views().results->selectRow(0);
    views().results->setFocus();
    AudioPlayer *first = browser().player();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isPlaying());
    EXPECT_EQ(views().playButton->text(), QStringLiteral("暂停"));

    QPointer<AudioPlayer> previous(first);
    QTest::keyClick(views().results, Qt::Key_Down);
    EXPECT_EQ(views().results->selectedRow(), 1);
    EXPECT_EQ(browser().selected()->id, browser().visibleSounds().at(1).id);
    ASSERT_TRUE(browser().player());
    EXPECT_TRUE(browser().player()->isPlaying());
    // The previous sound's player was stopped and dropped.
    EXPECT_FALSE(previous);

    // A double-click's first click started the sound; the second lets it play on.
    const QRect third = views().results->visualRect(controller->resultsModel().index(2, 1));
    QTest::mouseDClick(views().results->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    EXPECT_EQ(views().results->selectedRow(), 2);
    ASSERT_TRUE(browser().player());
    EXPECT_TRUE(browser().player()->isPlaying());

    // Space still pauses.
    QTest::keyClick(views().results, Qt::Key_Space);
    EXPECT_FALSE(browser().player()->isPlaying());
    EXPECT_EQ(views().playButton->text(), QStringLiteral("继续试听"));

    // The toggle is remembered for the next start.
    launch();
    prepare();
    EXPECT_TRUE(controller->playback().autoPlay());
    EXPECT_TRUE(views().autoPlayButton->isChecked());
    views().autoPlayButton->click();
    launch();
    EXPECT_FALSE(controller->playback().autoPlay());
    views().results->selectRow(1);
    EXPECT_FALSE(browser().player());
}

TEST_F(Audition, LevelMatchPlaysASineOfKnownLevelAtTheTargetAndRemembersIt)
{
    // A 1 kHz stereo sine peaking at -40 dBFS measures -40 LUFS, so it comes up 20 dB, and its
    // true peak then stays at -20 dBTP, under the ceiling.
    const QString path = catalog.items.at(3).path;
    ASSERT_TRUE(WavWriter::write(path, {48000, 2, WavWriter::Encoding::Float32}, 48000, [](int, qint64 f) {
        return float(0.01 * std::sin(2 * M_PI * 1000.0 * double(f) / 48000.0));
    }));
    const int row = int(filteredIds().indexOf(QStringLiteral("rain-1")));
    ASSERT_GE(row, 0);

    views().levelMatchButton->click();
    EXPECT_TRUE(playback().levelMatch());
    QSignalSpy known(&playback(), &PlaybackController::levelKnown);
    views().results->selectRow(row);
    // Played at once, the preview waits for the level rather than jump in volume when it lands.
    browser().pressPlay();
    ASSERT_TRUE(known.count() > 0 || known.wait(10000));
    ASSERT_TRUE(playback().level());
    EXPECT_NEAR(*playback().level()->loudness, -40.0, 0.1);
    ASSERT_TRUE(waitUntil([&] { return browser().player() != nullptr; }));
    EXPECT_TRUE(browser().player()->isPlaying());
    EXPECT_NEAR(browser().player()->gain(), 10.0, 0.15);
    EXPECT_DOUBLE_EQ(browser().player()->gain(), previewGain(playback().level()->loudness, playback().level()->truePeak));
    // The waveform stays as the file is.
    EXPECT_NEAR(*std::max_element(views().wave->peaks().begin(), views().wave->peaks().end()), 0.01, 1e-4);

    // Switched off, the same player plays the file as it is.
    views().levelMatchButton->click();
    EXPECT_DOUBLE_EQ(browser().player()->gain(), 1.0);
    views().levelMatchButton->click();
    EXPECT_NEAR(browser().player()->gain(), 10.0, 0.15);

    // Coming back to the sound, its level is known at once; a new start reads it from the cache.
    views().results->selectRow(0);
    views().results->selectRow(row);
    ASSERT_TRUE(playback().level());
    EXPECT_NEAR(*playback().level()->loudness, -40.0, 0.1);
    ASSERT_TRUE(waitUntil([] { return QFile::exists(PreviewLevels::standardFile()); }));
    const PreviewLevels::Entries remembered =
        PreviewLevels::readFile(PreviewLevels::standardFile(), PreviewLevels::kDefaultLimit);
    ASSERT_TRUE(remembered.contains(*PreviewLevels::keyOf(path)));
    EXPECT_NEAR(*remembered.value(*PreviewLevels::keyOf(path)).loudness, -40.0, 0.1);

    // The level is remembered by the file as it is: another file there is measured anew.
    ASSERT_TRUE(WavWriter::write(path, {48000, 2, WavWriter::Encoding::Float32}, 96000, [](int, qint64 f) {
        return float(0.1 * std::sin(2 * M_PI * 1000.0 * double(f) / 48000.0));
    }));
    views().results->selectRow(0);
    views().results->selectRow(row);
    ASSERT_TRUE(known.wait(10000));
    EXPECT_NEAR(*playback().level()->loudness, -20.0, 0.1);
}

TEST_F(Audition, LevelsOfSoundsLeftMidMeasurementAndOfUnreadableFilesAreNotKept)
{
    views().levelMatchButton->click();
    const QString riser = catalog.items.at(2).path;
    const QString broken = breakSoundFile(3);

    // The riser's measurement is under way when the user moves on at once: its decode is
    // cancelled (or its result, if already made, dropped), so nothing of it is remembered.
    views().results->selectRow(kRiserRow);
    views().results->selectRow(int(filteredIds().indexOf(QStringLiteral("rain-1"))));
    ASSERT_EQ(waitForOverview(QStringLiteral("rain-1")), false);
    playback().overviewJob().waitUntilIdle();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(playback().levels().find(*PreviewLevels::keyOf(broken)));
    EXPECT_FALSE(playback().levels().find(*PreviewLevels::keyOf(riser)));

    // Staying on it, its measurement is made and kept.
    QSignalSpy known(&playback(), &PlaybackController::levelKnown);
    views().results->selectRow(kRiserRow);
    ASSERT_TRUE(known.wait(10000));
    ASSERT_TRUE(playback().levels().find(*PreviewLevels::keyOf(riser)));
    EXPECT_TRUE(playback().levels().find(*PreviewLevels::keyOf(riser))->loudness);
}

TEST_F(Audition, OverviewMeasuresLevelsOnlyWithLevelMatchOn)
{
    choose(kRiserRow);
    EXPECT_FALSE(playback().level());
    QSignalSpy known(&playback(), &PlaybackController::levelKnown);
    views().levelMatchButton->click();
    // Switched on with a sound already shown, that sound is measured.
    ASSERT_TRUE(known.wait(10000));
    ASSERT_TRUE(playback().level());
    EXPECT_TRUE(playback().level()->loudness);
}

TEST_F(Audition, DraggingThePartOutGivesTheFileOfACompleteClip)
{
    choose(kRiserRow);
    dragOnWave(0.25, 0.75);
    const AudioPlayer::Range part = *playback().range();
    std::unique_ptr<QMimeData> item(playback().clipDragItem());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->hasFormat(QStringLiteral("text/uri-list")));
    // Asked for its list, as a drop target does, it names the finished clip.
    const QList<QUrl> urls = item->urls();
    ASSERT_EQ(urls.size(), 1);
    ASSERT_TRUE(urls[0].isLocalFile());
    const QString clip = urls[0].toLocalFile();
    EXPECT_TRUE(clip.startsWith(dir.filePath(QStringLiteral("clips/"))));
    EXPECT_TRUE(clip.endsWith(QStringLiteral(" %1-%2.wav").arg(part.start).arg(part.end))) << clip.toStdString();
    EXPECT_EQ(item->data(QStringLiteral("text/uri-list")), urls[0].toEncoded() + "\r\n");

    const std::vector<float> source = decodedSamples(catalog.items.at(2).path);
    const std::vector<float> samples = decodedSamples(clip);
    ASSERT_EQ(qint64(samples.size()), part.end - part.start);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), source.begin() + part.start));

    // The same part again is the same export.
    std::unique_ptr<QMimeData> again(playback().clipDragItem());
    EXPECT_EQ(again->urls(), urls);
    // Without a part there is nothing to drag.
    keyInList(Qt::Key_Escape);
    EXPECT_EQ(playback().clipDragItem(), nullptr);
}

TEST_F(Audition, ClipThatCannotBeWrittenGivesNoFileAndSaysWhy)
{
    choose(kRiserRow);
    ClipCache blocked;
    blocked.folder = dir.filePath(QStringLiteral("file-in-the-way/clips"));
    QFile obstacle(dir.filePath(QStringLiteral("file-in-the-way")));
    ASSERT_TRUE(obstacle.open(QIODevice::WriteOnly));
    obstacle.close();
    playback().clipDrag().setCache(blocked);
    dragOnWave(0.25, 0.5);
    QSignalSpy exported(&playback().clipDrag(), &ClipDrag::exported);
    std::unique_ptr<QMimeData> item(playback().clipDragItem());
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->urls().isEmpty());
    ASSERT_TRUE(exported.count() > 0 || exported.wait(10000));
    EXPECT_FALSE(views().hint->text().isEmpty());
    EXPECT_EQ(views().hint->text(), static_cast<ClipMimeData *>(item.get())->result().error);
}

TEST_F(Audition, TogglesFitBesideTheButtonsAtEveryWidth)
{
    for (int width : {1160, 800, 700, 574, 398}) {
        SCOPED_TRACE(width);
        views().window->resize(width, 780);
        QCoreApplication::processEvents();
        browser().layOut();
        QCoreApplication::processEvents();
        // Each button is at least as wide as it asks to be, and the last ends inside the panel.
        for (ActionButton *button : {views().playButton, views().loopButton, views().favoriteButton,
                                     views().revealButton, views().copyButton, views().autoPlayButton,
                                     views().levelMatchButton}) {
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->label().toStdString();
            EXPECT_LE(button->geometry().right(), button->parentWidget()->width()) << button->label().toStdString();
        }
        // The loop button stands beside play; the switches share the caption row with the time.
        EXPECT_EQ(views().loopButton->geometry().left(), views().playButton->geometry().right() + 1 + 7);
        EXPECT_LT(views().levelMatchButton->geometry().right(), views().time->geometry().left());
        EXPECT_LT(views().autoPlayButton->geometry().bottom(), views().wave->geometry().top());
    }
}

} // namespace
