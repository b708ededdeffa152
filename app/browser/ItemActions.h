#pragma once

#include "InspectorText.h"

#include <QObject>
#include <QSet>
#include <QString>

class ActionButton;
class BrowserState;
class ResultsModel;

// The inspector's buttons and what they do with the selected sound (followed in the browser
// state): mark or unmark it as a favourite (kept in the user defaults), show it in the file
// manager, copy its path. The buttons work while a sound is selected; the favourite button
// names what a click does.
class ItemActions : public QObject {
    Q_OBJECT

public:
    // The widgets it drives, made by the layout.
    struct Views {
        ActionButton *favoriteButton = nullptr;
        ActionButton *revealButton = nullptr;
        ActionButton *copyButton = nullptr;
    };

    ItemActions(const Views &views, ResultsModel *results, const BrowserState &state, QObject *parent = nullptr);

    void toggleFavorite();
    void reveal();
    // Copies the selected sound's path as plain text; a note says whether the desktop took it.
    void copyPath();

    // The narrow layout shows the buttons without their titles.
    void setNarrow(bool narrow);

    // The favourites in the user defaults; anything but a list of strings counts as none.
    static QSet<QString> storedFavorites();
    static void saveFavorites(const QSet<QString> &ids);

signals:
    // A sound was marked or unmarked as a favourite.
    void favoritesChanged();
    // What a copy did.
    void noted(const InspectorText::Note &note);

private:
    // The buttons follow the selection: enabled with one, the favourite button's label.
    void updateButtons();

    Views m_views;
    ResultsModel *m_results;
    const BrowserState &m_state;
    bool m_narrow = false;
};
