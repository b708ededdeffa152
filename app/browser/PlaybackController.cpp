#include "PlaybackController.h"

#include "AudioOverview.h"

#include "ActionButton.h"
#include "AudioPlayer.h"
#include "BrowserState.h"
#include "ClipDrag.h"
#include "LevelMatch.h"
#include "OutputDeviceMenu.h"
#include "PreviewSettings.h"
#include "TimeText.h"
#include "WaveView.h"

#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

PlaybackController::PlaybackController(const Views &views, const BrowserState &state, QObject *parent)
    : QObject(parent), m_views(views), m_autoPlay(PreviewSettings::autoPlay()), m_levelMatch(new LevelMatch(this)),
      m_clipDrag(new ClipDrag(this)), m_outputName(PreviewSettings::outputDeviceName())
{
    m_playerOptions.deviceId = PreviewSettings::outputDevice();
    connect(m_clipDrag, &ClipDrag::exported, this, [this](const ClipResult &result) {
        if (!result.error.isEmpty())
            emit noted({InspectorText::Note::Kind::clipFailed, result.error});
    });
    connect(m_levelMatch, &LevelMatch::levelKnown, this, [this] {
        applyPlayerSettings();
        if (m_sound)
            emit levelKnown(m_sound->id);
        if (std::exchange(m_playWhenMeasured, false))
            playSelection();
    });
    updateToggleLabels();
    connect(m_views.playButton, &QPushButton::clicked, this, &PlaybackController::playSelection);
    connect(m_views.loopButton, &QPushButton::clicked, this, &PlaybackController::setLoop);
    connect(m_views.autoPlayButton, &QPushButton::clicked, this, &PlaybackController::setAutoPlay);
    connect(m_views.levelMatchButton, &QPushButton::clicked, this, &PlaybackController::setLevelMatch);
    connect(m_views.wave, &WaveView::seek, this, &PlaybackController::seek);
    connect(m_views.wave, &WaveView::select, this, &PlaybackController::selectRange);
    connect(m_views.wave, &WaveView::deselect, this, &PlaybackController::clearRange);
    connect(m_views.wave, &WaveView::pressInSelection, this, &PlaybackController::prepareClip);
    connect(m_views.wave, &WaveView::dragSelection, this, [this] {
        prepareClip();
        m_clipDrag->drag(m_views.wave);
    });
    connect(&state, &BrowserState::selectionChanged, this, &PlaybackController::selectionChanged);
    m_views.playButton->setEnabled(false);
}

PlaybackController::~PlaybackController()
{
    dropPlayer();
}

void PlaybackController::startClock()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &PlaybackController::updateTime);
    m_timer->start();
}

void PlaybackController::selectionChanged(const QList<Sound> &sounds)
{
    const std::optional<Sound> sound = sounds.isEmpty() ? std::nullopt : std::optional<Sound>(sounds.first());
    // The library updating the loaded sound (new tags, say) leaves its preview alone.
    if (sound && m_sound && sound->id == m_sound->id && sound->path == m_sound->path)
        return;
    if (!sound && !m_sound)
        return;
    load(sound);
}

void PlaybackController::load(const std::optional<Sound> &sound)
{
    dropPlayer();
    m_sound = sound;
    m_pendingSeek.reset();
    m_frames = 0;
    m_duration = 0;
    m_range.reset();
    m_playWhenMeasured = false;
    setPlayback(QStringLiteral("试听"), false);
    m_views.playButton->setEnabled(sound.has_value());
    m_views.wave->setPeaks({});
    m_views.wave->setSelection(std::nullopt);
    m_views.wave->setProgress(0);
    m_views.time->setText(QStringLiteral("0:00.00"));
    if (!sound)
        m_overviewJob.cancel();
    // The level is measured in the waveform's own decode, only when level matching needs it.
    const std::optional<PreviewLevels::Key> measure = m_levelMatch->load(sound ? sound->existingPath() : QString());
    if (sound)
        loadWaveform(*sound, measure);
}

void PlaybackController::loadWaveform(const Sound &sound, const std::optional<PreviewLevels::Key> &key)
{
    const QString id = sound.id;
    const QString path = sound.existingPath();
    const OverviewLevel level = key ? OverviewLevel::measured : OverviewLevel::notMeasured;
    // The decode of the sound selected before is cancelled: only the latest selection's overview
    // is decoded to the end and delivered, and only while this controller exists.
    m_overviewJob.start(
        [path, level](const LatestJob::CancelFlag &cancel) { return audioOverview(path, 280, level, &cancel); },
        [this, id, key](std::optional<AudioOverview> overview) {
            if (key)
                m_levelMatch->measured(*key, overview);
            if (!m_sound || m_sound->id != id)
                return;
            m_frames = overview && !overview->peaks.empty() ? overview->frames : 0;
            m_duration = overview ? overview->duration : 0;
            m_views.wave->setPeaks(overview ? std::move(overview->peaks) : std::vector<float>());
            updateTime();
            emit overviewFinished(id, !m_views.wave->peaks().empty());
        });
}

void PlaybackController::setPlayback(const QString &title, bool playing)
{
    m_views.playButton->setLabel(title, playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
}

void PlaybackController::dropPlayer()
{
    if (!m_player)
        return;
    m_player->disconnect(this);
    m_player->stop();
    m_player.reset();
}

void PlaybackController::adoptPlayer(std::unique_ptr<AudioPlayer> player)
{
    dropPlayer();
    m_player = std::move(player);
    if (!m_player)
        return;
    AudioPlayer *created = m_player.get();
    connect(created, &AudioPlayer::finished, this, [this, created] {
        // A player dropped since then has nothing to say.
        if (m_player.get() == created)
            playbackFinished();
    });
    applyPlayerSettings();
}

void PlaybackController::applyPlayerSettings()
{
    if (!m_player)
        return;
    m_player->setNumberOfLoops(m_loop ? -1 : 0);
    m_player->setGain(m_levelMatch->gain());
    if (m_range && m_player->range() != m_range && !m_player->setRange(m_range->start, m_range->end))
        clearRange();
}


void PlaybackController::showPlaybackFailure()
{
    emit noted({InspectorText::Note::Kind::playbackFailed, {}});
}

void PlaybackController::showOverview(std::vector<float> peaks, double duration)
{
    m_views.wave->setPeaks(std::move(peaks));
    m_views.wave->update();
    m_views.time->setText(QStringLiteral("0:00.00 / ") + TimeText::format(duration));
}

void PlaybackController::playSelection()
{
    if (!m_sound)
        return;
    if (m_player && m_player->isPlaying()) {
        m_player->pause();
        if (m_range) {
            // A part always plays from its first frame, so pausing it goes back there, as its
            // end does, and the button offers to play it rather than to continue.
            rewindToRangeStart();
            setPlayback(QStringLiteral("试听"), false);
            updateTime();
        } else {
            setPlayback(QStringLiteral("继续试听"), false);
        }
        return;
    }
    if (!m_player) {
        // A level-matched first play waits for its measurement (a few milliseconds for a short
        // sound, the waveform's decode at most) rather than jump in level once it lands; asked
        // again meanwhile, it does not start.
        if (m_levelMatch->enabled() && m_levelMatch->measuring()) {
            m_playWhenMeasured = !m_playWhenMeasured;
            return;
        }
        std::unique_ptr<AudioPlayer> player = AudioPlayer::create(m_sound->existingPath(), m_playerOptions);
        if (!player) {
            showPlaybackFailure();
            return;
        }
        adoptPlayer(std::move(player));
        m_player->setVolume(0.65);
    }
    // With a part, play starts from its first frame whatever happened before (a new player, a
    // paused one); without one, from where the user put the position.
    if (m_range)
        rewindToRangeStart();
    else if (m_pendingSeek)
        m_player->setCurrentTime(m_player->duration() * *m_pendingSeek);
    m_pendingSeek.reset();
    if (m_player->play()) {
        setPlayback(QStringLiteral("暂停"), true);
        if (m_player->chosenDeviceMissing())
            emit noted({InspectorText::Note::Kind::outputMissing, OutputDeviceMenu::missingNote(m_outputName)});
    } else {
        showPlaybackFailure();
    }
}

void PlaybackController::setOutputDevice(const QByteArray &id, const QString &name)
{
    if (id != m_playerOptions.deviceId || name != m_outputName)
        PreviewSettings::setOutputDevice(id, name);
    m_playerOptions.deviceId = id;
    m_outputName = name;
}

void PlaybackController::seek(double fraction)
{
    if (!m_sound)
        return;
    if (m_player) {
        const double duration = m_player->duration();
        m_player->setCurrentTime(std::min(std::max(duration - 0.001, 0.0), duration * fraction));
    } else {
        m_pendingSeek = std::min(0.999, fraction);
    }
    m_views.wave->setProgress(fraction);
    updateTime();
}

void PlaybackController::rewindToRangeStart()
{
    // Setting the part again puts the position on its first frame, exactly.
    if (const std::optional<AudioPlayer::Range> part = m_player ? m_player->range() : std::nullopt)
        m_player->setRange(part->start, part->end);
}

void PlaybackController::updateTime()
{
    if (!m_player) {
        // Before the first play the readout shows where play will start, once the length is known.
        if (m_duration > 0)
            m_views.time->setText(TimeText::format(m_pendingSeek.value_or(0) * m_duration) + QStringLiteral(" / ")
                                  + TimeText::format(m_duration));
        return;
    }
    if (!(m_player->duration() > 0))
        return;
    const double current = m_player->currentTime();
    const double duration = m_player->duration();
    m_views.wave->setProgress(std::min(current / duration, 1.0));
    m_views.time->setText(TimeText::format(current) + QStringLiteral(" / ") + TimeText::format(duration));
}

void PlaybackController::playbackFinished()
{
    setPlayback(QStringLiteral("试听"), false);
    // A selected part has already rewound to its start; the whole sound goes back to 0.
    if (m_player && !m_range)
        m_player->setCurrentTime(0);
    updateTime();
}

void PlaybackController::selectRange(double startFraction, double endFraction)
{
    if (!m_sound || m_frames <= 0)
        return;
    const auto frameAt = [this](double fraction) {
        return std::clamp<qint64>(std::llround(std::clamp(fraction, 0.0, 1.0) * double(m_frames)), 0, m_frames);
    };
    const qint64 start = frameAt(std::min(startFraction, endFraction));
    const qint64 end = frameAt(std::max(startFraction, endFraction));
    if (end <= start) {
        clearRange();
        return;
    }
    m_range = AudioPlayer::Range{start, end};
    // The drawing follows the frames, so what is shown is exactly what plays.
    m_views.wave->setSelection(WaveView::Selection{double(start) / double(m_frames), double(end) / double(m_frames)});
    if (m_player) {
        applyPlayerSettings();
    } else {
        m_pendingSeek = double(start) / double(m_frames);
        m_views.wave->setProgress(*m_pendingSeek);
    }
    updateTime();
}

void PlaybackController::clearRange()
{
    if (!m_range && !m_views.wave->selection())
        return;
    m_range.reset();
    m_views.wave->setSelection(std::nullopt);
    if (m_player)
        m_player->clearRange();
}

void PlaybackController::setLoop(bool on)
{
    m_loop = on;
    if (m_player)
        m_player->setNumberOfLoops(on ? -1 : 0);
    updateToggleLabels();
}

void PlaybackController::setAutoPlay(bool on)
{
    if (on != m_autoPlay)
        PreviewSettings::setAutoPlay(on);
    m_autoPlay = on;
    updateToggleLabels();
}

void PlaybackController::selectionChosen()
{
    // The previous sound was stopped and dropped when this one was loaded.
    if (m_autoPlay && m_sound && !m_player)
        playSelection();
}

void PlaybackController::rowActivated()
{
    if (m_autoPlay && m_player && m_player->isPlaying())
        return;
    playSelection();
}

void PlaybackController::setLevelMatch(bool on)
{
    m_levelMatch->setEnabled(on);
    updateToggleLabels();
    applyPlayerSettings();
    // A first play that was waiting for the level waits no longer.
    if (!on && std::exchange(m_playWhenMeasured, false))
        playSelection();
}

bool PlaybackController::levelMatch() const
{
    return m_levelMatch->enabled();
}

const std::optional<PreviewLevels::Level> &PlaybackController::level() const
{
    return m_levelMatch->level();
}

PreviewLevels &PlaybackController::levels()
{
    return m_levelMatch->levels();
}

void PlaybackController::prepareClip()
{
    if (!m_sound || !m_range)
        return;
    m_clipDrag->prepare(m_sound->existingPath(), m_sound->name, m_range->start, m_range->end);
}

QMimeData *PlaybackController::clipDragItem()
{
    prepareClip();
    return m_range ? m_clipDrag->mimeData() : nullptr;
}

void PlaybackController::setNarrow(bool narrow)
{
    m_narrow = narrow;
    updateToggleLabels();
}

void PlaybackController::updateToggleLabels()
{
    // The loop button beside play is always a symbol; auto-play and level matching show their
    // titles while there is room.
    const struct {
        ActionButton *button;
        QString label;
        QString symbol;
        bool on;
        bool imageOnly;
    } toggles[] = {
        {m_views.loopButton, QStringLiteral("循环"), QStringLiteral("repeat"), m_loop, true},
        {m_views.autoPlayButton, QStringLiteral("自动播放"), QStringLiteral("play.square.stack"), m_autoPlay, m_narrow},
        {m_views.levelMatchButton, QStringLiteral("音量匹配"), QStringLiteral("speaker.wave.2"), m_levelMatch->enabled(),
         m_narrow},
    };
    for (const auto &toggle : toggles) {
        if (!toggle.button)
            continue;
        toggle.button->setCheckable(true);
        // The two switches sit in the caption row above the waveform, sized to its labels.
        toggle.button->setSmall(toggle.button != m_views.loopButton);
        toggle.button->setChecked(toggle.on);
        if (toggle.button->label() != toggle.label || toggle.button->imageOnly() != toggle.imageOnly)
            toggle.button->setLabel(toggle.label, toggle.symbol, toggle.imageOnly);
    }
}
