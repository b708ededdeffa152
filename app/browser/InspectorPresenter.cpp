#include "InspectorPresenter.h"

#include "BrowserState.h"
#include "TruncatingLabel.h"

#include <QDir>

InspectorPresenter::InspectorPresenter(const Views &views, const BrowserState &state, QObject *parent)
    : QObject(parent), m_views(views)
{
    m_input.home = QDir::homePath();
    connect(&state, &BrowserState::selectionChanged, this, &InspectorPresenter::selectionChanged);
    m_input.sound = state.current();
    if (m_input.sound)
        m_input.path = m_input.sound->existingPath();
    // The labels start out as the layout made them; from here on they show these texts.
    m_shown = {m_views.title->text(), m_views.metadata->text(), m_views.hint->text(), m_views.hint->toolTip()};
    show();
}

void InspectorPresenter::selectionChanged(const QList<Sound> &sounds)
{
    std::optional<Sound> sound = sounds.isEmpty() ? std::nullopt : std::optional<Sound>(sounds.first());
    const bool sameSound = sound && m_input.sound && sound->id == m_input.sound->id && sound->path == m_input.sound->path;
    // Another sound (or none): the last action's note was about the one before. The library
    // updating the same sound (new tags, say) keeps both the note and where the file was found.
    if (!sameSound) {
        m_input.note.reset();
        m_input.path = sound ? sound->existingPath() : QString();
    }
    m_input.sound = std::move(sound);
    show();
}

void InspectorPresenter::listShown(const InspectorText::ListState &list)
{
    if (list == m_input.list)
        return;
    m_input.list = list;
    show();
}

void InspectorPresenter::note(const InspectorText::Note &note)
{
    m_input.note = note;
    show();
}

void InspectorPresenter::show()
{
    const InspectorText::Texts texts = InspectorText::of(m_input);
    if (texts.title != m_shown.title)
        m_views.title->setText(texts.title);
    if (texts.metadata != m_shown.metadata)
        m_views.metadata->setText(texts.metadata);
    if (texts.hint != m_shown.hint)
        m_views.hint->setText(texts.hint);
    if (texts.hintToolTip != m_shown.hintToolTip)
        m_views.hint->setToolTip(texts.hintToolTip);
    m_shown = texts;
}
