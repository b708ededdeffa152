#pragma once

#include "SoundSearch.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class AudioLibrary;
class ResultsController;
class SortController;
class ResultsModel;
class SectionsModel;
struct BrowserViews;

// The list's filter: the section (sidebar or its pop-up), the source menu (a source, or a
// first-level folder of a scan folder's source), the query words and the search scope chosen in
// the search field's menu (remembered in the user defaults). Any change of them, of the library
// or of the favourites lists the matching sounds anew, in the order the SortController keeps,
// and updates the list's title and count, the sections' counts and the source menu.
class SearchController : public QObject {
    Q_OBJECT

public:
    // `terms` are the search words of each category section, keyed by its name.
    SearchController(AudioLibrary &library, const BrowserViews &views, ResultsModel *results,
                     SectionsModel *sections, ResultsController *resultsController, QHash<QString, QString> terms,
                     QObject *parent = nullptr);

    // Lists the sounds that pass the filter now.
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

    // The user's choices.
    void sectionChanged();      // the section pop-up
    void sectionSelected();     // the sidebar's selection
    void sourceChanged();
    void textEdited();
    void scopeChosen(SoundFilter::SearchScope scope);

    // The scope the user chose last, or the default.
    static SoundFilter::SearchScope storedScope();
    SortController &sort() const { return *m_sort; }

    const QHash<QString, QString> &terms() const { return m_terms; }
    const QHash<QString, int> &totals() const { return m_totals; }

private:
    // The inspector title an empty library or a fruitless query imposes, if any.
    void showEmptyStateTitle();
    QString currentSection() const;
    // The list in a new order: the selected sound stays selected, at the same place in the view.
    void orderChanged();
    // The last components of the scan folders: the sources whose folders the source menu lists.
    QSet<QString> scanFolderNames() const;

    AudioLibrary &m_library;
    const BrowserViews &m_views;
    ResultsModel *m_results;
    SectionsModel *m_sections;
    ResultsController *m_resultsController;
    SortController *m_sort;
    QHash<QString, QString> m_terms;
    // The index of the library's list and the last answers, kept while the user types.
    SoundSearch m_search;
    QHash<QString, int> m_totals;
    // The sidebar follows the pop-up: its selection change is not a new choice.
    bool m_syncingSection = false;
};
