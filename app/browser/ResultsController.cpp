#include "ResultsController.h"

#include "ActionButton.h"
#include "BrowserTable.h"
#include "BrowserViews.h"
#include "PlaybackController.h"
#include "ResultsModel.h"
#include "TruncatingLabel.h"

#include <QDir>

namespace {
// A path with the home folder written as "~".
QString abbreviatingHome(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// What the scan learnt of the file, the parts it knows: "0:01.24 · OGG · 44.1 kHz · 立体声".
QString factsLine(const SoundFacts &facts)
{
    QStringList parts;
    if (facts.duration)
        parts.append(PlaybackController::format(*facts.duration));
    if (!facts.format.isEmpty())
        parts.append(facts.format);
    if (facts.sampleRate > 0)
        parts.append(QString::number(facts.sampleRate / 1000.0, 'g', 6) + QStringLiteral(" kHz"));
    if (facts.channels == 1)
        parts.append(QStringLiteral("单声道"));
    else if (facts.channels == 2)
        parts.append(QStringLiteral("立体声"));
    else if (facts.channels > 2)
        parts.append(QStringLiteral("%1 声道").arg(facts.channels));
    return parts.join(QStringLiteral(" · "));
}

// Category and source, what is known of the file, then the tags.
QString metadataLine(const Sound &sound)
{
    QStringList parts{sound.category, sound.source};
    const QString facts = factsLine(sound.facts);
    if (!facts.isEmpty())
        parts.append(facts);
    return (parts + sound.tags).join(QStringLiteral("  ·  "));
}
} // namespace

ResultsController::ResultsController(const BrowserViews &views, ResultsModel *model, PlaybackController *playback,
                                     QObject *parent)
    : QObject(parent), m_views(views), m_model(model), m_playback(playback)
{
}

void ResultsController::showRows(const QList<Sound> &items, QList<int> rows)
{
    // While the library's list stays the same, the selected sound is found by its position in
    // that list (a bisection); after a change of the list, by its id.
    int keptItem = -1;
    if (m_selected && items.isSharedWith(m_model->items())) {
        const int selectedRow = m_views.results->selectedRow();
        const Sound *shown = m_model->sound(selectedRow);
        if (shown && shown->id == m_selected->id)
            keptItem = m_model->itemOf(selectedRow);
    }
    const std::optional<QString> keep = m_selected ? std::optional<QString>(m_selected->id) : std::nullopt;
    m_refreshing = true;
    m_model->setRows(items, std::move(rows));
    const int row = keptItem >= 0 ? m_model->rowOfItem(keptItem) : keep ? m_model->rowOf(*keep) : -1;
    if (row >= 0) {
        m_views.results->selectRow(row);
        m_refreshing = false;
        inspect(*m_model->sound(row));
    } else {
        m_views.results->selectionModel()->clearSelection();
        m_refreshing = false;
        inspect(std::nullopt);
    }
}

void ResultsController::selectionChanged()
{
    if (m_refreshing)
        return;
    const Sound *sound = m_model->sound(m_views.results->selectedRow());
    const QString before = m_selected ? m_selected->id : QString();
    inspect(sound ? std::optional<Sound>(*sound) : std::nullopt);
    // The user chose another sound (the list's own refills, and a row that only moved, are not
    // choices): auto-play may start it.
    if (sound && sound->id != before)
        m_playback->selectionChosen();
}

void ResultsController::inspect(const std::optional<Sound> &sound)
{
    if (!sound && m_showsNone) {
        // Nothing was and is selected: nothing but the title (which an empty list may have
        // taken) can have changed since, so a query narrowing the list costs no more.
        m_views.title->setText(QStringLiteral("选择一条音效试听"));
        return;
    }
    m_showsNone = !sound;
    if (sound && m_selected && sound->id == m_selected->id && sound->path == m_selected->path) {
        if (*sound == *m_selected)
            return;
        // The library updated this item (new tags, say): only the metadata line follows.
        m_selected = sound;
        m_views.metadata->setText(metadataLine(*sound));
        return;
    }

    m_selected = sound;
    m_playback->load(sound);
    for (ActionButton *button : {m_views.playButton, m_views.favoriteButton, m_views.revealButton, m_views.copyButton})
        button->setEnabled(sound.has_value());
    m_views.title->setText(sound ? sound->name : QStringLiteral("选择一条音效试听"));
    m_views.metadata->setText(sound ? metadataLine(*sound) : QStringLiteral("单击列表选中音效，再按空格播放。"));
    updateActionLabels();
    if (sound) {
        const QString path = sound->existingPath();
        m_views.hint->setText(abbreviatingHome(path));
        m_views.hint->setToolTip(path);
    } else {
        m_views.hint->setText(QStringLiteral("可以从列表拖动原文件，也可在文件管理器中显示。"));
        m_views.hint->setToolTip(QString());
    }
}

void ResultsController::updateActionLabels()
{
    const bool favorite = m_selected && m_model->isFavorite(m_selected->id);
    m_views.favoriteButton->setLabel(favorite ? QStringLiteral("取消收藏") : QStringLiteral("收藏"),
                                     favorite ? QStringLiteral("star.fill") : QStringLiteral("star"), m_narrow);
    m_views.revealButton->setLabel(QStringLiteral("在文件管理器中显示"), QStringLiteral("folder"), m_narrow);
    m_views.copyButton->setLabel(QStringLiteral("复制路径"), QStringLiteral("doc.on.doc"), m_narrow);
}

void ResultsController::setNarrow(bool narrow)
{
    m_narrow = narrow;
    updateActionLabels();
}
