#pragma once

#include "AudioPlayer.h"
#include "InspectorText.h"
#include "LatestJob.h"
#include "PreviewLevels.h"
#include "Sound.h"

#include <QObject>
#include <memory>
#include <optional>

class ActionButton;
class BrowserState;
class ClipDrag;
class LevelMatch;
class QLabel;
class QMimeData;
class QTimer;
class WaveView;

// Previews the selected sound (followed in the browser state): owns its player, the play
// button, the waveform and the time readout, a position asked for before the first play, the
// part of the sound selected on the waveform (played, looped and dragged out as a clip), and the
// preview toggles: loop, auto-play and level matching (whose levels LevelMatch keeps). What
// goes wrong is sent as a note for the inspector.
class PlaybackController : public QObject {
    Q_OBJECT

public:
    // The widgets it drives, made by the layout.
    struct Views {
        WaveView *wave = nullptr;
        QLabel *time = nullptr;
        ActionButton *playButton = nullptr;
        ActionButton *loopButton = nullptr;
        ActionButton *autoPlayButton = nullptr;
        ActionButton *levelMatchButton = nullptr;
    };

    PlaybackController(const Views &views, const BrowserState &state, QObject *parent = nullptr);
    ~PlaybackController() override;

    // The sound to preview from now on, or none: any player stops and is dropped, the readout
    // starts over and the sound's waveform is loaded in the background.
    void load(const std::optional<Sound> &sound);

    // Plays, pauses or resumes the loaded sound.
    void playSelection();
    // Moves to a fraction of the length (before the first play: remembers it).
    void seek(double fraction);
    // The readout follows the player, or before the first play the position asked for.
    void updateTime();
    // Starts the 50 ms clock that moves the readout while playing.
    void startClock();

    // Shows a waveform and length as the background load would, without a player.
    void showOverview(std::vector<float> peaks, double duration);

    // Makes `player` the loaded sound's player (the one playSelection toggles), replacing any.
    void adoptPlayer(std::unique_ptr<AudioPlayer> player);
    AudioPlayer *player() const { return m_player.get(); }
    std::optional<double> pendingSeek() const { return m_pendingSeek; }
    QTimer *timer() const { return m_timer; }
    // How the players made from now on sound (tests: silent, on a clock of their own).
    void setPlayerOptions(const AudioPlayer::Options &options) { m_playerOptions = options; }

    // The part of the loaded sound between two fractions of its length, to the nearest frames;
    // the waveform shows it, the player plays only it, always from its first frame (pausing it
    // goes back there). Needs the waveform's length; an empty part clears it.
    void selectRange(double startFraction, double endFraction);
    // The whole sound again.
    void clearRange();
    // The selected part in frames of the file.
    std::optional<AudioPlayer::Range> range() const { return m_range; }

    // Looping repeats the selected part, or the whole sound without one.
    bool loops() const { return m_loop; }
    void setLoop(bool on);
    void toggleLoop() { setLoop(!m_loop); }

    // With auto-play on, every sound the user selects in the list plays at once. Remembered.
    bool autoPlay() const { return m_autoPlay; }
    void setAutoPlay(bool on);
    // The user selected the loaded sound in the list.
    void selectionChosen();
    // A double-click on the loaded sound's row: plays or pauses, except that a sound auto-play
    // has just started goes on (the double-click's first click selected and started it).
    void rowActivated();

    // With level matching on, each sound plays at the gain that brings it to the common loudness.
    // Remembered.
    bool levelMatch() const;
    void setLevelMatch(bool on);
    // The loaded sound's level, once measured or remembered.
    const std::optional<PreviewLevels::Level> &level() const;
    PreviewLevels &levels();

    // The selected part as a clip: starts its export, and the drag item naming the clip file.
    void prepareClip();
    QMimeData *clipDragItem();
    ClipDrag &clipDrag() const { return *m_clipDrag; }
    // The loaded sound's overview decode (tests count and hold its jobs).
    LatestJob &overviewJob() { return m_overviewJob; }

    // The output device previews go to from the next one on (an empty id: the system default),
    // remembered; `name` names it in the note shown while it is not there.
    void setOutputDevice(const QByteArray &id, const QString &name);
    QByteArray outputDevice() const { return m_playerOptions.deviceId; }

    // The toggles show only their symbols in the narrow layout.
    void setNarrow(bool narrow);

signals:
    // The loaded sound's background overview has been applied: its waveform and length are
    // shown, or (`waveformShown` false) the file gave none and the waveform stays empty. A
    // result for a sound no longer loaded is dropped without this signal.
    void overviewFinished(const QString &soundId, bool waveformShown);
    // The loaded sound's level has been measured (or found remembered) with level matching on.
    void levelKnown(const QString &soundId);
    // Something the user should know: the file could not be previewed, the chosen output device
    // is not there, a clip could not be exported.
    void noted(const InspectorText::Note &note);

private:
    // The selection in the browser state changed.
    void selectionChanged(const QList<Sound> &sounds);
    void setPlayback(const QString &title, bool playing);
    void dropPlayer();
    void showPlaybackFailure();
    // Puts the player's position on the first frame of its part, if it has one.
    void rewindToRangeStart();
    void playbackFinished();
    // Loads the waveform in the background, cancelling the one loading, measuring the level of the file `key` in the same decode.
    void loadWaveform(const Sound &sound, const std::optional<PreviewLevels::Key> &key);
    void applyPlayerSettings();
    void updateToggleLabels();

    Views m_views;
    std::optional<Sound> m_sound;
    std::unique_ptr<AudioPlayer> m_player;
    AudioPlayer::Options m_playerOptions;
    std::optional<double> m_pendingSeek;
    QTimer *m_timer = nullptr;

    // The loaded sound's length in frames, from its overview (0 until then).
    qint64 m_frames = 0;
    // Its length in seconds, from the overview (0 until then): the readout before the first play.
    double m_duration = 0;
    std::optional<AudioPlayer::Range> m_range;
    bool m_loop = false;
    bool m_autoPlay = false;
    bool m_narrow = false;

    LevelMatch *m_levelMatch = nullptr;
    // The first play waits for the level being measured.
    bool m_playWhenMeasured = false;

    ClipDrag *m_clipDrag = nullptr;
    QString m_outputName;

    // Last: destroyed first, so its worker is joined while everything its results touch exists.
    LatestJob m_overviewJob;
};
