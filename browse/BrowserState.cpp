/*
 * Each setter compares the new value with the stored one and stores it before emitting, so a slot
 * that reads the state back already sees the new value. filter() and current() work their answers
 * out from the members at each call.
 */
#include "BrowserState.h"

BrowserState::BrowserState(SoundFilter::SearchScope scope, QObject *parent) : QObject(parent), m_scope(scope)
{
}

std::optional<Sound> BrowserState::current() const
{
    // first() needs a non-empty list, so an empty selection is answered before it.
    if (m_selection.isEmpty())
        return std::nullopt;
    return m_selection.first();
}

SoundFilter::Input BrowserState::filter() const
{
    SoundFilter::Input input;
    input.section = m_section;
    input.source = m_source.source;
    // A folder counts only together with its source: a choice that has a folder but no source
    // filters by neither.
    input.folder = m_source.source ? m_source.folder : std::nullopt;
    input.query = m_query;
    input.scope = m_scope;
    return input;
}

bool BrowserState::setSection(const QString &section)
{
    if (section == m_section)
        return false;
    m_section = section;
    emit sectionChanged(m_section);
    return true;
}

bool BrowserState::setSource(const SourceChoice &source)
{
    // The title is part of the comparison, so the same source and folder under another title is
    // still announced as a change.
    if (source == m_source)
        return false;
    m_source = source;
    emit sourceChanged(m_source);
    return true;
}

bool BrowserState::setQuery(const QString &query)
{
    // Compared as text: a null and an empty query are the same query.
    if (query == m_query)
        return false;
    m_query = query;
    emit queryChanged(m_query);
    return true;
}

bool BrowserState::setScope(SoundFilter::SearchScope scope)
{
    if (scope == m_scope)
        return false;
    m_scope = scope;
    emit scopeChanged(m_scope);
    return true;
}

bool BrowserState::setSortKey(const std::optional<SortKey> &key)
{
    if (key == m_sortKey)
        return false;
    m_sortKey = key;
    emit sortKeyChanged(m_sortKey);
    return true;
}

bool BrowserState::setSelection(const QList<Sound> &sounds)
{
    // A sound the library has updated (new tags, say) is a change, though the same sound.
    if (sounds == m_selection)
        return false;
    m_selection = sounds;
    emit selectionChanged(m_selection);
    return true;
}
