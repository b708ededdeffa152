#pragma once

#include "Catalog.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class AppearanceController;
class AudioLibrary;
class BrowserLayout;
class BrowserState;
class BrowserWindow;
class InspectorPresenter;
class ItemActions;
class LibraryPanel;
class PlaybackController;
class QKeyEvent;
class QMenu;
class ResultsController;
class ResultsModel;
class SearchController;
class SectionsModel;
class SortController;

// Owns the library store, the management window and the parts of the browser window, and wires
// them together. The browser's filter, order and selection are values in one BrowserState;
// each part drives only the widgets the layout made for it and follows the state's signals:
// BrowserLayout makes the window and arranges it, SearchController the filter's widgets and the
// list's filling, SortController the order, ResultsController the list and its selection,
// InspectorPresenter the inspector's texts, PlaybackController the preview, ItemActions the
// inspector's buttons, AppearanceController the colours of the current look. BrowserWindow is
// what the scripted checks and the tests work through. Main thread only.
class Controller : public QObject {
    Q_OBJECT

public:
    // Where the library lives; empty members take the defaults (library.json, the XDG Downloads).
    struct Storage {
        QString store;
        QString downloads;
    };

    // `arguments` is the command line without the program name: the library starts on its own
    // unless it names a check mode. The entry point chooses `storage` for the run mode.
    Controller(const Catalog &catalog, const QStringList &arguments, const Storage &storage = {},
               QObject *parent = nullptr);
    ~Controller() override;

    // Builds the window and runs the start-up sequence: the browser is usable afterwards.
    void start();

    // The library's notices: its status shows on the management button; a pass's new items
    // fill the lists. (The management window follows the library itself.)
    void libraryStatusChanged();
    void libraryItemsReplaced(bool contentChanged);
    void openLibraryPanel();
    // Another start of the program asked for the window: show it in front.
    void bringToFront();

    AudioLibrary &library() const { return *m_library; }
    LibraryPanel *libraryPanel() const;
    QMenu *applicationMenu() const { return m_menu; }

    // The parts.
    BrowserWindow &browser() const { return *m_browser; }
    BrowserLayout &layout() const { return *m_layout; }
    BrowserState &state() const { return *m_state; }
    InspectorPresenter &inspector() const { return *m_inspector; }
    SearchController &search() const { return *m_search; }
    ResultsController &results() const { return *m_results; }
    PlaybackController &playback() const { return *m_playback; }
    ItemActions &actions() const { return *m_actions; }
    AppearanceController &appearance() const { return *m_appearance; }
    ResultsModel &resultsModel() const { return *m_resultsModel; }
    SectionsModel &sectionsModel() const { return *m_sectionsModel; }

    // The symbol of each section, in order; sections past the last go without one.
    static const QStringList &sectionIcons();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wire();
    void installMenu();
    bool handleKey(QObject *receiver, QKeyEvent *event);

    QStringList m_arguments;
    Catalog m_catalog;
    std::unique_ptr<AudioLibrary> m_library;
    QPointer<LibraryPanel> m_libraryPanel;

    ResultsModel *m_resultsModel = nullptr;
    SectionsModel *m_sectionsModel = nullptr;
    BrowserLayout *m_layout = nullptr;
    BrowserState *m_state = nullptr;
    SortController *m_sort = nullptr;
    InspectorPresenter *m_inspector = nullptr;
    PlaybackController *m_playback = nullptr;
    ResultsController *m_results = nullptr;
    SearchController *m_search = nullptr;
    ItemActions *m_actions = nullptr;
    AppearanceController *m_appearance = nullptr;
    BrowserWindow *m_browser = nullptr;

    bool m_keysInstalled = false;
    bool m_snapshotAsked = false;
    QMenu *m_menu = nullptr;
};
