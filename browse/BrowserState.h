#pragma once

#include "Sound.h"
#include "SoundFilter.h"
#include "SoundOrder.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// What the browser shows, as values: the filter (section, source or folder, query, search
// scope), the list's order and the selected sounds. One object owns it and it changes only
// through the setters here; each setter that changes its value announces that one change by
// its own signal, and a value set again unchanged announces nothing. The controllers drive
// their widgets from these signals and write the user's choices back here, so a widget and the
// state never disagree and the list is always made from the state. Main thread only.
class BrowserState : public QObject {
    Q_OBJECT

public:
    // A choice of the source menu: every source (no source), a source, or a first-level folder
    // of a source ("音效库 / 雨声"). The title is the menu entry's text; it keeps the choice
    // across a new list of sources.
    struct SourceChoice {
        QString title;
        std::optional<QString> source;
        std::optional<QString> folder;
        bool operator==(const SourceChoice &) const = default;
    };

    explicit BrowserState(SoundFilter::SearchScope scope = SoundFilter::SearchScope::namesAndTags,
                          QObject *parent = nullptr);

    const QString &section() const { return m_section; }
    const SourceChoice &source() const { return m_source; }
    const QString &query() const { return m_query; }
    SoundFilter::SearchScope scope() const { return m_scope; }
    // The column and direction the list is sorted by, or nothing for library order.
    const std::optional<SortKey> &sortKey() const { return m_sortKey; }
    // The selected sounds in list order. The inspector shows the first; today's list selects
    // at most one.
    const QList<Sound> &selection() const { return m_selection; }
    std::optional<Sound> current() const;

    // The filter the list is made with.
    SoundFilter::Input filter() const;

    // Each returns whether the value changed (and its signal was sent).
    bool setSection(const QString &section);
    bool setSource(const SourceChoice &source);
    bool setQuery(const QString &query);
    bool setScope(SoundFilter::SearchScope scope);
    bool setSortKey(const std::optional<SortKey> &key);
    bool setSelection(const QList<Sound> &sounds);

signals:
    void sectionChanged(const QString &section);
    void sourceChanged(const BrowserState::SourceChoice &source);
    void queryChanged(const QString &query);
    void scopeChanged(SoundFilter::SearchScope scope);
    void sortKeyChanged(const std::optional<SortKey> &key);
    void selectionChanged(const QList<Sound> &sounds);

private:
    QString m_section = SoundFilter::allSection;
    SourceChoice m_source;
    QString m_query;
    SoundFilter::SearchScope m_scope;
    std::optional<SortKey> m_sortKey;
    QList<Sound> m_selection;
};
