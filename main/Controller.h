#pragma once

#include "BrowserCell.h"
#include "Catalog.h"
#include "InterfaceTheme.h"
#include "LibraryPanel.h"
#include "Sound.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class ActionButton;
class AudioLibrary;
class AudioPlayer;
class BramvaultSearchField;
class BrowserTable;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMimeData;
class QTimer;
class ResultsModel;
class SectionsModel;
class Surface;
class TruncatingLabel;
class WaveView;

// The application's delegate and the controller of the browser window: it owns the library
// store, the management window, the preview player and every piece of browser state.
// Main thread only.
//
// Implemented by concern: Controller.cpp (construction, launch, keys, menu, run modes),
// ControllerLayout.cpp (window and views, responsive layout), ControllerSearch.cpp (filters),
// ControllerResults.cpp (tables, inspector, library changes), ControllerPlayback.cpp,
// ControllerActions.cpp (favourites, reveal, copy, drag), ControllerAppearance.cpp,
// ControllerChecks.cpp (the scripted window checks).
class Controller : public QObject {
    Q_OBJECT

public:
    // Where the library lives; empty members take the defaults (library.json, the XDG Downloads).
    struct Storage {
        QString store;
        QString downloads;
    };

    // `arguments` is the command line without the program name. An isolated library for the
    // panel check is taken from it; `storage` (tests) wins over both.
    Controller(const Catalog &catalog, const QStringList &arguments, const Storage &storage = {},
               QObject *parent = nullptr);
    ~Controller() override;

    // Builds the window and runs the start-up sequence: the browser is usable afterwards.
    void applicationDidFinishLaunching();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // Search and filtering.
    void refresh();
    void updateSources();
    void updateLibraryCounts();
    void sectionChanged();
    void sourceChanged();
    void controlTextDidChange();
    void tableViewSelectionDidChange(BrowserTable *table);

    // Layout.
    void windowDidResize();
    void updateWindowLayout();
    void fitColumns();
    void openLibraryPanel();

    // Results and inspector.
    int numberOfRows(const BrowserTable *table) const;
    // The cell of a row and column (column index of the table's model), built anew.
    BrowserCell cell(const BrowserTable *table, int row, int column) const;
    void inspect(const std::optional<Sound> &sound);
    void updateActionLabels();
    void libraryChanged(bool itemsChanged);

    // Playback.
    void playSelection();
    void setPlayback(const QString &title, bool playing);
    void updateTime();
    static QString format(double seconds);
    void seek(double fraction);
    void audioPlayerDidFinishPlaying();
    // Makes `player` the selected sound's player (the one playSelection toggles), replacing any.
    void adoptPlayer(std::unique_ptr<AudioPlayer> player);

    // Item actions.
    void toggleFavorite();
    void reveal();
    void copyPath();
    // The drag-out item of a row: one file URL, or nothing (sidebar, row out of range).
    QMimeData *pasteboardWriterForRow(const BrowserTable *table, int row) const;
    void controlTextDidBeginEditing();

    // Appearance.
    void scheduleAppearanceUpdate();
    static void redraw(QWidget *view);

    // Runs the scripted window check named by its command-line option ("--smoke", ...).
    void runScriptedCheck(const QString &option);

    // State, for the scripted checks and the tests.
    const QStringList &arguments() const { return m_arguments; }
    AudioLibrary &library() const { return *m_library; }
    const QStringList &sections() const { return m_sections; }
    const QHash<QString, QString> &terms() const { return m_terms; }
    const QHash<QString, int> &totals() const { return m_totals; }
    static const QStringList &sectionIcons();
    const QList<Sound> &filtered() const { return m_filtered; }
    const std::optional<Sound> &selected() const { return m_selected; }
    const QSet<QString> &favorites() const { return m_favorites; }
    // The in-memory favourites, changed without saving (the selection check marks one).
    QSet<QString> &favoritesInMemory() { return m_favorites; }
    bool compact() const { return m_compact; }
    bool narrow() const { return m_narrow; }
    std::optional<InterfaceTheme> appliedTheme() const { return m_appliedTheme; }
    bool appearanceUpdatePending() const { return m_appearanceUpdatePending; }
    AudioPlayer *player() const { return m_player.get(); }
    std::optional<double> pendingSeek() const { return m_pendingSeek; }
    LibraryPanel *libraryPanel() const { return m_libraryPanel; }
    // The results table has no spacing between its columns.
    static constexpr int intercellSpacing = 0;

    // Views. `window` and `contentView` exist once launching has finished.
    QWidget *window() const { return m_window; }
    Surface *contentView() const { return m_content; }
    BramvaultSearchField *search() const { return m_search; }
    QComboBox *sources() const { return m_sources; }
    QComboBox *sectionPicker() const { return m_sectionPicker; }
    BrowserTable *sidebar() const { return m_sidebar; }
    BrowserTable *results() const { return m_results; }
    ResultsModel *resultsModel() const { return m_resultsModel; }
    SectionsModel *sectionsModel() const { return m_sectionsModel; }
    QWidget *sidebarView() const { return m_sidebarView; }
    QLabel *logoInHeader() const { return m_logoInHeader; }
    ActionButton *managementButton() const { return m_managementButton; }
    QLabel *listTitle() const { return m_listTitle; }
    QLabel *count() const { return m_count; }
    TruncatingLabel *title() const { return m_title; }
    TruncatingLabel *metadata() const { return m_metadata; }
    TruncatingLabel *hint() const { return m_hint; }
    QLabel *time() const { return m_time; }
    WaveView *wave() const { return m_wave; }
    ActionButton *playButton() const { return m_playButton; }
    ActionButton *favoriteButton() const { return m_favoriteButton; }
    ActionButton *revealButton() const { return m_revealButton; }
    ActionButton *copyButton() const { return m_copyButton; }
    int sourceWidth() const { return m_sourceWidth; }
    QTimer *timer() const { return m_timer; }
    QMenu *applicationMenu() const { return m_menu; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction and launch.
    void createControls();
    void installKeyMonitor();
    void installMenu();
    bool handleKey(QObject *receiver, QKeyEvent *event);

    // Layout builders.
    void buildWindow();
    QWidget *buildSidebar();
    QWidget *buildMainArea();
    QWidget *buildInspector();
    void setUpTable(BrowserTable *table, const QList<std::tuple<QString, QString, int>> &columns, bool header);
    QLabel *logo(int size) const;
    void fitResultsPanelHeight();

    // Search: the inspector title an empty library or a fruitless query imposes, if any.
    void showEmptyStateTitle();

    // Results.
    void loadWaveform(const Sound &sound);
    void restoreResultsSelection(int row);

    // Playback.
    void dropPlayer();
    void showPlaybackFailure();

    // Appearance.
    void applyAppearanceUpdate();
    void applyLabelColors();

    void saveFavorites() const;

    QStringList m_arguments;
    Catalog m_catalog;
    std::unique_ptr<AudioLibrary> m_library;
    QPointer<LibraryPanel> m_libraryPanel;

    // Filter state.
    QSet<QString> m_favorites;
    QStringList m_sections;
    QHash<QString, QString> m_terms;
    QHash<QString, int> m_totals;
    QList<Sound> m_filtered;
    std::optional<Sound> m_selected;

    // Layout state.
    QPointer<QWidget> m_window;
    Surface *m_content = nullptr;
    QWidget *m_controlsOwner = nullptr;   // holds the controls until the window takes them
    BramvaultSearchField *m_search = nullptr;
    QComboBox *m_sources = nullptr;
    QComboBox *m_sectionPicker = nullptr;
    BrowserTable *m_sidebar = nullptr;
    BrowserTable *m_results = nullptr;
    ResultsModel *m_resultsModel = nullptr;
    SectionsModel *m_sectionsModel = nullptr;
    QWidget *m_sidebarView = nullptr;
    QWidget *m_resultsPanel = nullptr;
    QLabel *m_logoInHeader = nullptr;
    ActionButton *m_managementButton = nullptr;
    bool m_compact = false;
    bool m_narrow = false;
    int m_sourceWidth = 144;
    QLabel *m_listTitle = nullptr;
    QLabel *m_count = nullptr;
    TruncatingLabel *m_title = nullptr;
    TruncatingLabel *m_metadata = nullptr;
    TruncatingLabel *m_hint = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_captionLabel = nullptr;
    WaveView *m_wave = nullptr;
    ActionButton *m_playButton = nullptr;
    ActionButton *m_favoriteButton = nullptr;
    ActionButton *m_revealButton = nullptr;
    ActionButton *m_copyButton = nullptr;
    QList<QLabel *> m_secondaryLabels;
    QList<QLabel *> m_primaryLabels;
    bool m_keysInstalled = false;
    QTimer *m_timer = nullptr;
    QMenu *m_menu = nullptr;

    // Selection handling is ours while a refresh rewrites the tables.
    bool m_refreshing = false;
    bool m_syncingSection = false;

    // Playback.
    std::unique_ptr<AudioPlayer> m_player;
    std::optional<double> m_pendingSeek;

    // Appearance.
    std::optional<InterfaceTheme> m_appliedTheme;
    bool m_appearanceUpdatePending = false;
};
