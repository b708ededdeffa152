#include "LevelMatch.h"

#include "AudioOverview.h"
#include "PreviewGain.h"
#include "PreviewSettings.h"


LevelMatch::LevelMatch(QObject *parent) : QObject(parent), m_enabled(PreviewSettings::levelMatch())
{
    if (m_enabled)
        readRemembered();
}

void LevelMatch::setEnabled(bool on)
{
    if (on != m_enabled)
        PreviewSettings::setLevelMatch(on);
    m_enabled = on;
    if (!on)
        return;
    readRemembered();
    lookUp();
    if (!m_level && !m_measuring)
        measure();
}

std::optional<PreviewLevels::Key> LevelMatch::load(const QString &path)
{
    // A measurement of the sound loaded before is of no use any more.
    m_measureJob.cancel();
    m_path = path;
    m_key.reset();
    m_level.reset();
    m_measuring = false;
    if (!m_enabled || path.isEmpty())
        return std::nullopt;
    lookUp();
    if (m_level || !m_key)
        return std::nullopt;
    m_measuring = true;
    return m_key;
}

void LevelMatch::lookUp()
{
    if (m_path.isEmpty())
        return;
    // One stat of the file: its size and modification time are part of the key.
    if (!m_key)
        m_key = PreviewLevels::keyOf(m_path);
    if (m_key && !m_level)
        m_level = m_levels.find(*m_key);
}

void LevelMatch::measure()
{
    if (!m_key)
        return;
    m_measuring = true;
    const QString path = m_path;
    const PreviewLevels::Key key = *m_key;
    // Loading another sound cancels this decode (load()), so it measures only the loaded one.
    m_measureJob.start(
        [path](const LatestJob::CancelFlag &cancel) { return audioOverview(path, 1, OverviewLevel::measured, &cancel); },
        [this, key](const std::optional<AudioOverview> &overview) { measured(key, overview); });
}

void LevelMatch::measured(const PreviewLevels::Key &key, const std::optional<AudioOverview> &overview)
{
    // Kept even when the user has moved on (it was paid for); a file that could not be read is
    // not remembered, as it may read next time.
    const PreviewLevels::Level level =
        overview ? PreviewLevels::Level{overview->loudness, overview->truePeak} : PreviewLevels::Level{};
    if (overview)
        m_levels.remember(key, level);
    if (m_key != key)
        return;
    m_level = level;
    m_measuring = false;
    if (m_enabled)
        emit levelKnown();
}

double LevelMatch::gain() const
{
    if (!m_enabled || !m_level)
        return 1.0;
    return previewGain(m_level->loudness, m_level->truePeak);
}

void LevelMatch::readRemembered()
{
    if (m_levelsRead)
        return;
    m_levelsRead = true;
    const QString file = m_levels.file();
    const qsizetype limit = m_levels.limit();
    // Read once per run, off the main thread; files measured meanwhile keep their values.
    m_reader.run([file, limit](const JobPool::StopFlag &) { return PreviewLevels::readFile(file, limit); },
                 [this](PreviewLevels::Entries entries) { m_levels.adopt(std::move(entries)); });
}
