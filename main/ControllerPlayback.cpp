/*
 * Plays the selected sound through at most one player, made on the first play and kept through
 * pause and end of sound until the selection changes. Before a player exists, a seek is stored as
 * a fraction and applied by the next playSelection. Position changes go through updateTime, which
 * reads the player and writes both the wave and the time text.
 */
#include "Controller.h"

#include "ActionButton.h"
#include "Appearance.h"
#include "AudioPlayer.h"
#include "TruncatingLabel.h"
#include "WaveView.h"

#include <QLabel>
#include <algorithm>
#include <cmath>

namespace {
const QString playbackFailure = QStringLiteral("无法试听此文件，可在 Finder 中定位后检查格式或位置。");
} // namespace

QString Controller::format(double seconds)
{
    // A time the player cannot give (not a number, beyond any length) reads as the start.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e15)
        seconds = 0;
    // Whole minutes are cut, not rounded: 125.5 gives 2 here and "05.50" below, so "2:05.50".
    // 59.996 gives 0 and "60.00", which becomes "1:00.00".
    long long minutes = static_cast<long long>(seconds) / 60;
    QString rest = QString::asprintf("%05.2f", std::fmod(seconds, 60.0));
    // Seconds just short of a minute round up to a whole one: the minute carries it.
    if (rest.startsWith(QLatin1String("60"))) {
        ++minutes;
        rest = QStringLiteral("00.00");
    }
    return QString::number(minutes) + QLatin1Char(':') + rest;
}

void Controller::setPlayback(const QString &title, bool playing)
{
    m_playButton->setLabel(title, playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
}

void Controller::dropPlayer()
{
    if (!m_player)
        return;
    // Disconnecting comes first, so nothing the player emits while stopping can reach this
    // controller.
    m_player->disconnect(this);
    m_player->stop();
    m_player.reset();
}

void Controller::adoptPlayer(std::unique_ptr<AudioPlayer> player)
{
    dropPlayer();
    m_player = std::move(player);
    if (!m_player)
        return;
    AudioPlayer *created = m_player.get();
    // The raw pointer is only compared, never dereferenced, so it may outlive the player it names.
    connect(created, &AudioPlayer::finished, this, [this, created] {
        // A player dropped since then has nothing to say.
        if (m_player.get() == created)
            audioPlayerDidFinishPlaying();
    });
}

void Controller::showPlaybackFailure()
{
    m_hint->setText(playbackFailure);
    m_hint->setToolTip(playbackFailure);
}

void Controller::playSelection()
{
    if (!m_selected)
        return;
    // Pausing keeps the player, so the next call skips creation and plays the same one again.
    if (m_player && m_player->isPlaying()) {
        m_player->pause();
        setPlayback(QStringLiteral("继续试听"), false);
        return;
    }
    // A failed creation leaves m_player null and the pending seek in place, so another press tries
    // again.
    if (!m_player) {
        std::unique_ptr<AudioPlayer> player = AudioPlayer::create(m_selected->url());
        if (!player) {
            showPlaybackFailure();
            return;
        }
        adoptPlayer(std::move(player));
        m_player->setVolume(0.65);
    }
    // A stored 0.25 on an 8 second sound starts it at 2 seconds; clearing it keeps later resumes
    // from jumping back.
    if (m_pendingSeek) {
        m_player->setCurrentTime(m_player->duration() * *m_pendingSeek);
        m_pendingSeek.reset();
    }
    if (m_player->play())
        setPlayback(QStringLiteral("暂停"), true);
    else
        showPlaybackFailure();
}

void Controller::seek(double fraction)
{
    if (!m_selected)
        return;
    if (m_player) {
        const double duration = m_player->duration();
        // Stops 1 ms short of the end: fraction 1 of 10 seconds lands on 9.999. The inner max
        // keeps the limit at zero for sounds shorter than that.
        m_player->setCurrentTime(std::min(std::max(duration - 0.001, 0.0), duration * fraction));
    } else {
        m_pendingSeek = std::min(0.999, fraction);
    }
    // Set here because updateTime returns early while there is no player.
    m_wave->setProgress(fraction);
    updateTime();
}

void Controller::updateTime()
{
    // Written as a negated comparison so that a NaN duration is refused along with zero, before
    // the division below.
    if (!m_player || !(m_player->duration() > 0))
        return;
    const double current = m_player->currentTime();
    const double duration = m_player->duration();
    m_wave->setProgress(std::min(current / duration, 1.0));
    m_time->setText(format(current) + QStringLiteral(" / ") + format(duration));
}

void Controller::audioPlayerDidFinishPlaying()
{
    setPlayback(QStringLiteral("试听"), false);
    // The player stays, rewound, so the next play starts from the beginning without opening the
    // file again.
    if (m_player)
        m_player->setCurrentTime(0);
    updateTime();
}
