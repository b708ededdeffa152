#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class ResultsController;
class ResultsModel;
class SearchController;
struct BrowserViews;

// What the inspector's buttons do with the selected sound: mark or unmark it as a favourite
// (kept in the user defaults), show it in the file manager, copy its path.
class ItemActions : public QObject {
    Q_OBJECT

public:
    ItemActions(const BrowserViews &views, ResultsModel *results, ResultsController *resultsController,
                SearchController *search, QObject *parent = nullptr);

    void toggleFavorite();
    void reveal();
    // Copies the selected sound's path as plain text; the hint says whether the desktop took it.
    void copyPath();
    static QString copyFailedText();

    // The favourites in the user defaults; anything but a list of strings counts as none.
    static QSet<QString> storedFavorites();
    static void saveFavorites(const QSet<QString> &ids);

private:
    const BrowserViews &m_views;
    ResultsModel *m_results;
    ResultsController *m_resultsController;
    SearchController *m_search;
};
