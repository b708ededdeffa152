/*
 * Feeds the sidebar and results tables from the controller's lists and keeps the detail area in
 * step with the selected sound. A change of selection goes through inspect, which resets playback
 * and display and then starts a waveform load on a pool thread; the result is posted back to the
 * main thread. When library items change, libraryChanged rebuilds the counts and sources before
 * refresh filters the list again, and refresh in turn calls inspect.
 */
#include "Controller.h"

#include "ActionButton.h"
#include "AudioLibrary.h"
#include "AudioOverview.h"
#include "AudioPlayer.h"
#include "BrowserTable.h"
#include "LibraryPanel.h"
#include "ResultsModel.h"
#include "SectionsModel.h"
#include "SoundFilter.h"
#include "TruncatingLabel.h"
#include "WaveView.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QRunnable>
#include <QThreadPool>

namespace {
// A path with the home folder written as "~".
QString abbreviatingHome(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The added slash makes only whole folder names match: with home "/home/a", "/home/a/x.wav"
    // becomes "~/x.wav" while "/home/ab/x.wav" stays as it is.
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}
} // namespace

int Controller::numberOfRows(const BrowserTable *table) const
{
    if (table == m_sidebar)
        return int(m_sections.size());
    if (table == m_results)
        return int(m_filtered.size());
    return 0;
}

BrowserCell Controller::cell(const BrowserTable *table, int row, int column) const
{
    BrowserCell cell;
    if (table == m_sidebar) {
        // A row outside the list yields a default cell, so a request made with an outdated row
        // does not index past the end.
        if (row < 0 || row >= m_sections.size())
            return cell;
        const QString &section = m_sections.at(row);
        qint64 count = 0;
        // The first two rows are fixed: row 0 counts the whole library and row 1 the favorites.
        // Later rows look up their name in m_totals, which updateLibraryCounts must have filled; a
        // section without an entry shows zero.
        if (row == 0)
            count = m_library->state().items.size();
        else if (row == 1)
            count = m_favorites.size();
        else
            count = m_totals.value(section, 0);
        cell.kind = BrowserCell::Kind::section;
        cell.text = section;
        cell.count = SoundFilter::formatCount(count);
        // Sections past the last symbol go without one.
        cell.symbol = sectionIcons().value(row);
        cell.horizontalMargin = 9;
        cell.toolTip = section;
        return cell;
    }
    if (table != m_results || row < 0 || row >= m_filtered.size())
        return cell;
    const Sound &sound = m_filtered.at(row);
    cell.toolTip = sound.name;
    cell.horizontalMargin = 6;
    switch (column) {
    case ResultsModel::star:
        cell.kind = BrowserCell::Kind::star;
        // Favorites are held by sound id, so the star does not depend on the row or the current
        // filter.
        cell.text = m_favorites.contains(sound.id) ? QStringLiteral("★") : QString();
        break;
    case ResultsModel::name:
        cell.kind = BrowserCell::Kind::name;
        cell.text = sound.name;
        // In the narrow layout the name cell also carries category and source as its detail text.
        if (m_narrow)
            cell.detail = sound.category + QStringLiteral("  ·  ") + sound.source;
        break;
    case ResultsModel::category:
        cell.text = sound.category;
        break;
    case ResultsModel::source:
        cell.text = sound.source;
        break;
    default:
        break;
    }
    return cell;
}

void Controller::inspect(const std::optional<Sound> &sound)
{
    // Same id and same path means the same file, so playback, waveform and pending seek are left
    // alone. If the path differs, the full reset below runs, because player and peaks belong to
    // the old file.
    if (sound && m_selected && sound->id == m_selected->id && sound->path == m_selected->path) {
        if (*sound == *m_selected)
            return;
        // The library updated this item (new tags, say): only the metadata line follows.
        m_selected = sound;
        m_metadata->setText((QStringList{sound->category, sound->source} + sound->tags).join(QStringLiteral("  ·  ")));
        return;
    }

    // playSelection creates a player only when none exists, so one left over here would go on
    // playing the previous sound.
    dropPlayer();
    m_selected = sound;
    // A position picked on the previous sound must not be applied to this one.
    m_pendingSeek.reset();
    setPlayback(QStringLiteral("试听"), false);
    for (ActionButton *button : {m_playButton, m_favoriteButton, m_revealButton, m_copyButton})
        button->setEnabled(sound.has_value());
    // The old peaks go at once, since the new ones arrive later or, if decoding fails, not at all.
    m_wave->setPeaks({});
    m_wave->setProgress(0);
    m_time->setText(QStringLiteral("0:00.00"));
    m_title->setText(sound ? sound->name : QStringLiteral("选择一条音效试听"));
    m_metadata->setText(sound ? (QStringList{sound->category, sound->source} + sound->tags).join(QStringLiteral("  ·  "))
                              : QStringLiteral("单击列表选中音效，再按空格播放。"));
    // Reads m_selected for the favorite state, so it has to follow the assignment above.
    updateActionLabels();
    if (sound) {
        const QString path = sound->url();
        m_hint->setText(abbreviatingHome(path));
        m_hint->setToolTip(path);
        loadWaveform(*sound);
    } else {
        m_hint->setText(QStringLiteral("可以从列表拖动原文件，也可在 Finder 中定位。"));
        m_hint->setToolTip(QString());
    }
}

void Controller::loadWaveform(const Sound &sound)
{
    // Id and path are copied because the task can run after the caller's sound is gone.
    const QString id = sound.id;
    const QString path = sound.url();
    const QPointer<Controller> weak(this);
    // Decoding runs on the pool; only the main thread looks at the controller, and only if it
    // still exists and the same sound is still selected.
    QThreadPool::globalInstance()->start(
        [weak, id, path] {
            std::optional<AudioOverview> overview = audioOverview(path, 280);
            // The application object is the receiver because the controller may be destroyed
            // before decoding ends. The worker merely carries the weak pointer along; it is tested
            // in the queued call, on the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, id, overview = std::move(overview)]() mutable {
                    // If A is selected and then B before A is decoded, A's late result stops here
                    // and cannot overwrite B's wave.
                    if (!weak || !weak->m_selected || weak->m_selected->id != id)
                        return;
                    weak->m_wave->setPeaks(overview ? std::move(overview->peaks) : std::vector<float>());
                    // Once a player exists, updateTime owns this text; writing here would put a
                    // running position back to zero. A 3.5 second sound shows "0:00.00 / 0:03.50".
                    if (overview && !weak->m_player)
                        weak->m_time->setText(QStringLiteral("0:00.00 / ") + format(overview->duration));
                },
                Qt::QueuedConnection);
        },
        QThread::HighPriority);
}

void Controller::updateActionLabels()
{
    // Does nothing until all three buttons exist.
    if (!m_favoriteButton || !m_revealButton || !m_copyButton)
        return;
    const bool favorite = m_selected && m_favorites.contains(m_selected->id);
    m_favoriteButton->setLabel(favorite ? QStringLiteral("取消收藏") : QStringLiteral("收藏"),
                               favorite ? QStringLiteral("star.fill") : QStringLiteral("star"), m_narrow);
    m_revealButton->setLabel(QStringLiteral("在 Finder 中定位"), QStringLiteral("folder"), m_narrow);
    m_copyButton->setLabel(QStringLiteral("复制路径"), QStringLiteral("doc.on.doc"), m_narrow);
}

// Takes both status and item changes; with itemsChanged false, only the management button and the
// open panel are updated.
void Controller::libraryChanged(bool itemsChanged)
{
    if (m_managementButton) {
        m_managementButton->setToolTip(m_library->status());
        const bool busy = m_library->busy();
        const QString label = busy ? QStringLiteral("正在扫描") : QStringLiteral("音频管理");
        // The button is relabelled only when the busy state has changed its text. The tooltip is
        // then written again, so the status is what remains after setLabel.
        if (m_managementButton->text() != label) {
            m_managementButton->setLabel(label, busy ? QStringLiteral("arrow.triangle.2.circlepath")
                                                     : QStringLiteral("tray.full"));
            m_managementButton->setToolTip(m_library->status());
        }
    }
    if (itemsChanged && m_window) {
        // Order matters: redrawn sidebar cells read the new totals, and refresh reads the source
        // chosen by updateSources.
        updateLibraryCounts();
        updateSources();
        m_sectionsModel->redraw();
        refresh();
    }
    if (m_libraryPanel)
        m_libraryPanel->refresh();
}
