#include "PlaybackController.h"

#include "AudioOverview.h"
#include "BrowserViews.h"

#include "ActionButton.h"
#include "AudioPlayer.h"
#include "TruncatingLabel.h"
#include "WaveView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
const QString playbackFailure = QStringLiteral("无法试听此文件，可在文件管理器中显示后检查格式或位置。");
} // namespace

PlaybackController::PlaybackController(const BrowserViews &views, QObject *parent) : QObject(parent), m_views(views)
{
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

void PlaybackController::load(const std::optional<Sound> &sound)
{
    dropPlayer();
    m_sound = sound;
    m_pendingSeek.reset();
    setPlayback(QStringLiteral("试听"), false);
    m_views.wave->setPeaks({});
    m_views.wave->setProgress(0);
    m_views.time->setText(QStringLiteral("0:00.00"));
    if (sound)
        loadWaveform(*sound);
}

void PlaybackController::loadWaveform(const Sound &sound)
{
    const QString id = sound.id;
    const QString path = sound.url();
    const QPointer<PlaybackController> weak(this);
    // Decoding runs on the pool; only the main thread looks at the controller, and only if it
    // still exists and the same sound is still loaded.
    QThreadPool::globalInstance()->start(
        [weak, id, path] {
            std::optional<AudioOverview> overview = audioOverview(path, 280);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, id, overview = std::move(overview)]() mutable {
                    if (!weak || !weak->m_sound || weak->m_sound->id != id)
                        return;
                    weak->m_views.wave->setPeaks(overview ? std::move(overview->peaks) : std::vector<float>());
                    if (overview && !weak->m_player)
                        weak->m_views.time->setText(QStringLiteral("0:00.00 / ") + format(overview->duration));
                    emit weak->overviewFinished(id, !weak->m_views.wave->peaks().empty());
                },
                Qt::QueuedConnection);
        },
        QThread::HighPriority);
}

QString PlaybackController::format(double seconds)
{
    // A time the player cannot give (not a number, beyond any length) reads as the start.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e15)
        seconds = 0;
    long long minutes = static_cast<long long>(seconds) / 60;
    QString rest = QString::asprintf("%05.2f", std::fmod(seconds, 60.0));
    // Seconds just short of a minute round up to a whole one: the minute carries it.
    if (rest.startsWith(QLatin1String("60"))) {
        ++minutes;
        rest = QStringLiteral("00.00");
    }
    return QString::number(minutes) + QLatin1Char(':') + rest;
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
            audioPlayerDidFinishPlaying();
    });
}

void PlaybackController::showPlaybackFailure()
{
    m_views.hint->setText(playbackFailure);
    m_views.hint->setToolTip(playbackFailure);
}

void PlaybackController::playSelection()
{
    if (!m_sound)
        return;
    if (m_player && m_player->isPlaying()) {
        m_player->pause();
        setPlayback(QStringLiteral("继续试听"), false);
        return;
    }
    if (!m_player) {
        std::unique_ptr<AudioPlayer> player = AudioPlayer::create(m_sound->url());
        if (!player) {
            showPlaybackFailure();
            return;
        }
        adoptPlayer(std::move(player));
        m_player->setVolume(0.65);
    }
    if (m_pendingSeek) {
        m_player->setCurrentTime(m_player->duration() * *m_pendingSeek);
        m_pendingSeek.reset();
    }
    if (m_player->play())
        setPlayback(QStringLiteral("暂停"), true);
    else
        showPlaybackFailure();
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

void PlaybackController::updateTime()
{
    if (!m_player || !(m_player->duration() > 0))
        return;
    const double current = m_player->currentTime();
    const double duration = m_player->duration();
    m_views.wave->setProgress(std::min(current / duration, 1.0));
    m_views.time->setText(format(current) + QStringLiteral(" / ") + format(duration));
}

void PlaybackController::audioPlayerDidFinishPlaying()
{
    setPlayback(QStringLiteral("试听"), false);
    if (m_player)
        m_player->setCurrentTime(0);
    updateTime();
}
