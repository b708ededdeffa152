#pragma once

#include "JobPool.h"
#include "LatestJob.h"
#include "PreviewLevels.h"

#include <QObject>
#include <optional>

struct AudioOverview;

// Level-matched previews: whether they are on (remembered in the user defaults), the level of
// the loaded sound, found among the remembered levels or measured in the background (in the
// waveform's own decode when that runs anyway, else in a decode of its own that loading another
// sound cancels), and the gain it plays at. Main thread only; measurements and the remembered
// levels come back by queued calls to this object's own workers, joined when it goes.
class LevelMatch : public QObject {
    Q_OBJECT

public:
    explicit LevelMatch(QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    // Switched on with a sound loaded whose level is not known, that sound is measured.
    void setEnabled(bool on);

    // The sound of the file at `path` (empty: none) is loaded. Gives the file to measure in its
    // waveform's decode, when level matching is on and its level is not known yet.
    std::optional<PreviewLevels::Key> load(const QString &path);
    // A measurement of the file `key` has come back (nothing: the file could not be read).
    void measured(const PreviewLevels::Key &key, const std::optional<AudioOverview> &overview);

    // The loaded sound's level, once known.
    const std::optional<PreviewLevels::Level> &level() const { return m_level; }
    // The loaded sound's level is being measured.
    bool measuring() const { return m_measuring; }
    // The gain the loaded sound plays at: 1 unless level matching is on and has its level.
    double gain() const;
    PreviewLevels &levels() { return m_levels; }

signals:
    // The loaded sound's level has come in while level matching is on.
    void levelKnown();

private:
    void lookUp();
    void measure();
    void readRemembered();

    bool m_enabled = false;
    PreviewLevels m_levels;
    bool m_levelsRead = false;
    QString m_path;
    std::optional<PreviewLevels::Key> m_key;
    std::optional<PreviewLevels::Level> m_level;
    bool m_measuring = false;

    // Last: destroyed first, so their workers are joined while what their results touch exists.
    LatestJob m_measureJob;
    JobPool m_reader{1, QThread::LowPriority};
};
