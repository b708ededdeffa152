#pragma once

#include "BrowserState.h"
#include "InspectorText.h"
#include "SoundSearch.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class AudioLibrary;
class BramvaultSearchField;
class BrowserTable;
class QComboBox;
class QLabel;
class ResultsController;
class ResultsModel;
class SectionsModel;
class SortController;

// The list's filter and what it lists. The filter is the browser state's: the section (sidebar
// or its pop-up), the source menu (a source, or a first-level folder of a scan folder's source),
// the query words and the search scope chosen in the search field's menu (remembered in the user
// defaults). This owns the widgets that choose them: a choice made in one is written into the
// state, and every widget follows the state, so they never disagree. Any change of the filter,
// of the library or of the favourites lists the matching sounds anew from the state, in the
// order the SortController keeps, and updates the list's title and count, the sections' counts
// and the source menu.
class SearchController : public QObject {
    Q_OBJECT

public:
    // The widgets it drives, made by the layout.
    struct Views {
        BramvaultSearchField *search = nullptr;
        QComboBox *sources = nullptr;
        QComboBox *sectionPicker = nullptr;
        BrowserTable *sidebar = nullptr;
        QLabel *listTitle = nullptr;
        QLabel *count = nullptr;
    };

    // `terms` are the search words of each category section, keyed by its name.
    SearchController(AudioLibrary &library, const Views &views, BrowserState &state, ResultsModel *results,
                     SectionsModel *sections, ResultsController *resultsController, SortController *sort,
                     QHash<QString, QString> terms, QObject *parent = nullptr);

    // Lists the sounds that pass the state's filter now.
    void refresh();
    // The source menu lists the library's sources; the choice survives while its source does.
    void updateSources();
    // The per-category totals and the sections' counts follow the library and the favourites.
    void updateLibraryCounts();
    // The library's items stay as they were, though perhaps in a new list (a pass that found
    // nothing new): the search and the list move onto that list, so the old one is let go.
    void libraryItemsUnchanged();
    // The favourites changed: their count, and the list when it shows them.
    void favoritesChanged();
    // The favourites section's count follows the favourites.
    void updateFavoriteCount();

    // The user's choices in the widgets, written into the state.
    void sectionChanged();      // the section pop-up
    void sectionSelected();     // the sidebar's selection
    void sourceChanged();       // the source menu
    void textEdited();          // the search field
    void scopeChosen(SoundFilter::SearchScope scope);
    // The source menu's entry titled `title` (none such: every source).
    void chooseSource(const QString &title);

    // The scope the user chose last, or the default.
    static SoundFilter::SearchScope storedScope();
    SortController &sort() const { return *m_sort; }

    const QHash<QString, QString> &terms() const { return m_terms; }
    const QHash<QString, int> &totals() const { return m_totals; }

signals:
    // A list was shown: what the inspector needs to know of it.
    void listed(const InspectorText::ListState &list);

private:
    // The widgets follow the state.
    void followSection(const QString &section);
    void followSource(const BrowserState::SourceChoice &source);
    void followQuery(const QString &query);
    void followScope(SoundFilter::SearchScope scope);
    // The list in a new order: the selected sound stays selected, at the same place in the view.
    void orderChanged();
    // The source menu's entry at `index` as a choice (0 or none: every source).
    BrowserState::SourceChoice sourceAt(int index) const;
    // The row of a section in the sidebar and its pop-up (an unknown one: the first).
    int sectionRow(const QString &section) const;
    QString sectionAt(int row) const;
    // The last components of the scan folders: the sources whose folders the source menu lists.
    QSet<QString> scanFolderNames() const;

    AudioLibrary &m_library;
    Views m_views;
    BrowserState &m_state;
    ResultsModel *m_results;
    SectionsModel *m_sections;
    ResultsController *m_resultsController;
    SortController *m_sort;
    QHash<QString, QString> m_terms;
    // The index of the library's list and the last answers, kept while the user types.
    SoundSearch m_search;
    QHash<QString, int> m_totals;
    // The source menu is being refilled: whoever refills it lists anew afterwards.
    bool m_fillingSources = false;
};
