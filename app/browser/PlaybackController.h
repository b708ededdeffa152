#pragma once

#include "Sound.h"

#include <QObject>
#include <memory>
#include <optional>

class AudioPlayer;
class QTimer;
struct BrowserViews;

// Previews the selected sound: owns its player, the play button's state, the waveform and the
// time readout, and a position asked for before the first play.
class PlaybackController : public QObject {
    Q_OBJECT

public:
    explicit PlaybackController(const BrowserViews &views, QObject *parent = nullptr);
    ~PlaybackController() override;

    // The sound to preview from now on, or none: any player stops and is dropped, the readout
    // starts over and the sound's waveform is loaded in the background.
    void load(const std::optional<Sound> &sound);

    // Plays, pauses or resumes the loaded sound.
    void playSelection();
    // Moves to a fraction of the length (before the first play: remembers it).
    void seek(double fraction);
    // The readout follows the player.
    void updateTime();
    // Starts the 50 ms clock that moves the readout while playing.
    void startClock();
    static QString format(double seconds);

    // Makes `player` the loaded sound's player (the one playSelection toggles), replacing any.
    void adoptPlayer(std::unique_ptr<AudioPlayer> player);
    AudioPlayer *player() const { return m_player.get(); }
    std::optional<double> pendingSeek() const { return m_pendingSeek; }
    QTimer *timer() const { return m_timer; }

signals:
    // The loaded sound's background overview has been applied: its waveform and length are
    // shown, or (`waveformShown` false) the file gave none and the waveform stays empty. A
    // result for a sound no longer loaded is dropped without this signal.
    void overviewFinished(const QString &soundId, bool waveformShown);

private:
    void setPlayback(const QString &title, bool playing);
    void dropPlayer();
    void showPlaybackFailure();
    void audioPlayerDidFinishPlaying();
    void loadWaveform(const Sound &sound);

    const BrowserViews &m_views;
    std::optional<Sound> m_sound;
    std::unique_ptr<AudioPlayer> m_player;
    std::optional<double> m_pendingSeek;
    QTimer *m_timer = nullptr;
};
