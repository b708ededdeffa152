#pragma once

#include "BrowserRow.h"
#include "InterfaceTheme.h"
#include "Sound.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class AudioLibrary;
class AudioPlayer;
class Controller;
class LibraryPanel;
class QMimeData;
class QWidget;

// The browser window as the scripted checks and the tests use it: a handful of operations a
// user could do (type a query, pick a section or a source, select a row, press play) and what
// the window shows afterwards. Belongs to the Controller.
class BrowserWindow : public QObject {
    Q_OBJECT

public:
    explicit BrowserWindow(Controller &controller);

    // The library behind the window.
    AudioLibrary &library() const;

    QWidget *window() const;
    // The window's content, as captured in screenshots.
    QWidget *content() const;

    // Queries: set outright and listed anew, or typed into the focused field (keys or an input
    // method's committed text), as the user would.
    void setQuery(const QString &query);
    void type(const QString &query);
    void commitTyping(const QString &query);
    QString query() const;
    // Picks a section by name from the section pop-up (the sidebar follows), or a source by name.
    void chooseSection(const QString &name);
    void chooseSource(const QString &name);

    QList<Sound> visibleSounds() const;
    void selectRow(int row);
    // The selected sound, as the browser state holds it.
    std::optional<Sound> selected() const;
    // The drag-out item of a listed row, or nothing.
    QMimeData *dragItem(int row) const;
    // The results row as drawn now, if it is in view.
    std::optional<BrowserRow> resultRow(int row) const;

    // The inspector's copy button: the selected sound's path to the clipboard.
    void copySelectedPath();
    // The line under the inspector's buttons (what the last action did).
    QString hint() const;

    const QSet<QString> &favorites() const;
    // Marks a sound as a favourite without saving it.
    void markFavoriteInMemory(const QString &id);

    void pressPlay();
    AudioPlayer *player() const;
    void adoptPlayer(std::unique_ptr<AudioPlayer> player);
    // Shows a waveform and length in the inspector as the background load would.
    void showOverview(std::vector<float> peaks, double duration);

    void focusResults();
    void focusSearch(bool selectAll);

    // Layout: applied for the window's size now; what it shows.
    void layOut();
    void fitColumns();
    bool compact() const;
    bool narrow() const;
    bool sidebarVisible() const;
    bool sectionPickerVisible() const;
    int listHeight() const;
    // The visible columns fit beside each other in the list's viewport.
    bool listFits() const;

    std::optional<InterfaceTheme> appliedTheme() const;
    // The search field's selected text as drawn: whether the field edits, how many characters
    // are selected, and its colours (invalid while not editing).
    struct SearchSelection {
        bool editing = false;
        qsizetype characters = 0;
        QColor text;
        QColor fill;
    };
    SearchSelection searchSelection() const;

    // The management window.
    void openLibraryPanel();
    LibraryPanel *libraryPanel() const;

signals:
    // The selected sound's background overview has been applied to the inspector, with a
    // waveform or (`waveformShown` false, e.g. an unreadable file) without one.
    void overviewFinished(const QString &soundId, bool waveformShown);

private:
    Controller &m_controller;
};
