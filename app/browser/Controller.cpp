/*
 * Puts the browser together and keeps it running. The constructor makes the library, models,
 * layout, state and controllers so that each exists before another needs it, and wire() then joins
 * their signals. start() builds the window, fills the list, and only afterwards listens to the
 * library, so its notices find everything in place. From then on an application-wide event filter
 * handles the preview keys, window resizes, the list's first paint and the closing of the window,
 * while library notices refresh the search part and the management button. The destructor takes
 * things down in a deliberate order.
 */
#include "Controller.h"

#include "ActionButton.h"
#include "Appearance.h"
#include "AppearanceController.h"
#include "AudioLibrary.h"
#include "BramvaultSearchField.h"
#include "BrowserLayout.h"
#include "BrowserState.h"
#include "BrowserTable.h"
#include "BrowserWindow.h"
#include "InspectorPresenter.h"
#include "ItemActions.h"
#include "LibraryPanel.h"
#include "OutputDeviceMenu.h"
#include "PlaybackController.h"
#include "PreviewSettings.h"
#include "ResultsController.h"
#include "ResultsModel.h"
#include "RunMode.h"
#include "SearchController.h"
#include "SectionsModel.h"
#include "SortController.h"
#include "Surface.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>


Controller::Controller(const Catalog &catalog, const QStringList &arguments, const Storage &storage, QObject *parent)
    : QObject(parent), m_arguments(arguments), m_catalog(catalog)
{
    // The two fixed sections come first, so categories start at row 2. Categories A, B, A give A
    // row 2 and B row 3; the repeat takes no row and so shifts no icon.
    QStringList names{QStringLiteral("全部音效"), QStringLiteral("收藏")};
    QHash<QString, QString> terms;
    for (const Category &category : m_catalog.categories) {
        // Category names key the search words; a repeated name keeps its first entry.
        if (terms.contains(category.name))
            continue;
        terms.insert(category.name, category.terms);
        names.append(category.name);
    }
    QList<SectionsModel::Section> sections;
    // A row is also the index into sectionIcons(). That list has eleven entries, so row 11 and
    // beyond get an empty icon name from value() instead of an out-of-range access.
    for (qsizetype row = 0; row < names.size(); ++row)
        sections.append({names.at(row), sectionIcons().value(row), 0});

    // Each path falls back on its own: a caller can redirect the store and still get the default
    // downloads folder.
    const QString store = storage.store.isEmpty() ? AudioLibrary::storePath() : storage.store;
    const QString downloads = storage.downloads.isEmpty() ? AudioLibrary::defaultDownloads() : storage.downloads;
    // Made from the member copy of the catalog, which does not depend on how long the caller keeps
    // its own.
    m_library = std::make_unique<AudioLibrary>(m_catalog, store, downloads);

    m_resultsModel = new ResultsModel(ItemActions::storedFavorites(), this);
    m_sectionsModel = new SectionsModel(sections, this);
    m_layout = new BrowserLayout(m_resultsModel, m_sectionsModel, this);
    m_state = new BrowserState(SearchController::storedScope(), this);
    // Each part gets the widgets it drives, and only those.
    const BrowserViews &views = m_layout->views();
    m_playback = new PlaybackController({views.wave, views.time, views.playButton, views.loopButton,
                                          views.autoPlayButton, views.levelMatchButton},
                                         *m_state, this);
    m_results = new ResultsController(views.results, m_resultsModel, *m_state, this);
    m_sort = new SortController(views.results->horizontalHeader(), *m_state, this);
    // The search part is handed the results and sort controllers as pointers, so both have to be
    // created before it.
    m_search = new SearchController(*m_library,
                                    {views.search, views.sources, views.sectionPicker, views.sidebar, views.listTitle,
                                     views.count},
                                    *m_state, m_resultsModel, m_sectionsModel, m_results, m_sort, terms, this);
    m_inspector = new InspectorPresenter({views.title, views.metadata, views.hint}, *m_state, this);
    m_actions = new ItemActions({views.favoriteButton, views.revealButton, views.copyButton}, m_resultsModel,
                                *m_state, this);
    m_appearance = new AppearanceController(this);
    m_browser = new BrowserWindow(*this);
    wire();
}

void Controller::wire()
{
    // The parts speak to each other through signals; their widgets' own signals they connect
    // themselves.
    connect(m_results, &ResultsController::soundChosen, m_playback, &PlaybackController::selectionChosen);
    connect(m_search, &SearchController::listed, m_inspector, &InspectorPresenter::listShown);
    connect(m_playback, &PlaybackController::noted, m_inspector, &InspectorPresenter::note);
    connect(m_actions, &ItemActions::noted, m_inspector, &InspectorPresenter::note);
    // A toggled favourite goes to the search part too, because it drives the section list and the
    // filling of the results, where favourites are a section.
    connect(m_actions, &ItemActions::favoritesChanged, m_search, &SearchController::favoritesChanged);

    const BrowserViews &views = m_layout->views();
    connect(views.search, &BramvaultSearchField::beganEditing, views.search,
            &BramvaultSearchField::applySelectionColors);
    connect(views.results, &QAbstractItemView::doubleClicked, m_playback, &PlaybackController::rowActivated);
    auto *outputMenu = new QMenu(views.outputButton);
    views.outputButton->setMenu(outputMenu);
    auto *outputDevices = new OutputDeviceMenu(outputMenu, this);
    // The stored device is set before `chosen` is connected, so restoring it here cannot call
    // setOutputDevice; only later choices do.
    outputDevices->setChosen(PreviewSettings::outputDevice(), PreviewSettings::outputDeviceName());
    connect(outputDevices, &OutputDeviceMenu::chosen, m_playback, &PlaybackController::setOutputDevice);
    connect(views.managementButton, &QPushButton::clicked, this, &Controller::openLibraryPanel);
    connect(m_layout, &BrowserLayout::narrowChanged, m_actions, &ItemActions::setNarrow);
    connect(m_layout, &BrowserLayout::narrowChanged, m_playback, &PlaybackController::setNarrow);
}

Controller::~Controller()
{
    // The filter goes first. Deleting the widgets below still sends events through the
    // application, and eventFilter reads m_layout for them.
    if (m_keysInstalled)
        qApp->removeEventFilter(this);
    // Library notices must not reach this object while its parts are being deleted.
    m_library->disconnect(this);
    // The player stops before the window goes.
    delete m_playback;
    // Null if the panel was never opened or is already gone, and deleting null does nothing. The
    // library is a member, so it is still alive while the panel that refers to it goes.
    delete m_libraryPanel.data();
    delete m_layout;
    // The menu was created without a parent, so nothing else deletes it. It is null if start()
    // never ran.
    delete m_menu;
}

const QStringList &Controller::sectionIcons()
{
    // Order matters: index 0 is the whole library, 1 the favourites, and from 2 on the categories
    // in the order they first appear. An entry inserted in the middle moves the icon of each
    // section after it.
    static const QStringList icons{
        QStringLiteral("waveform"), QStringLiteral("star"), QStringLiteral("arrow.left.arrow.right"),
        QStringLiteral("arrow.up.right"), QStringLiteral("burst"), QStringLiteral("dot.radiowaves.left.and.right"),
        QStringLiteral("figure.walk"), QStringLiteral("leaf"), QStringLiteral("sparkles"),
        QStringLiteral("gamecontroller"), QStringLiteral("headphones")};
    return icons;
}

void Controller::bringToFront()
{
    QWidget *window = m_layout->views().window;
    if (!window)
        return;
    // show() alone leaves a minimized window minimized, so it is restored first.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void Controller::start()
{
    // A second call returns here; otherwise the filter, the menu and the connections below would
    // be set up twice.
    if (m_layout->built())
        return;
    m_search->updateSources();
    m_layout->build();
    const BrowserViews &views = m_layout->views();
    m_appearance->attach({views.window, views.content, views.search, {views.sources, views.sectionPicker},
                          {views.results, views.sidebar}, views.secondaryLabels});
    connect(views.content, &Surface::paletteMayHaveChanged, m_appearance,
            &AppearanceController::scheduleAppearanceUpdate);
    m_appearance->applyLabelColors();

    // Start-up sequence. The list's first filling ends with the inspector reset; an empty
    // library then says how to begin.
    m_search->updateLibraryCounts();
    views.sidebar->selectRow(0);
    m_search->refresh();

    // Installed on the application, the filter sees the events of its widgets in every window,
    // which is why eventFilter compares `watched` before acting. The flag tells the destructor
    // that there is a filter to remove.
    qApp->installEventFilter(this);
    m_keysInstalled = true;
    installMenu();
    m_playback->startClock();

    QWidget *window = views.window;
    window->show();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        window->raise();
    window->activateWindow();
    views.search->setFocus(Qt::OtherFocusReason);
    views.search->applySelectionColors();

    // Arranges the window once for the size it was shown at; later sizes come through the Resize
    // case of eventFilter.
    m_layout->updateWindowLayout();

    // Colours resolved by hand follow at once, so a capture right after a switch is current;
    // the rest of the update is coalesced.
    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, [this] {
        m_appearance->applyLabelColors();
        m_layout->views().search->applySelectionColors();
    });
    connect(&Appearance::shared(), &Appearance::appearanceChanged, m_appearance,
            &AppearanceController::scheduleAppearanceUpdate);
    m_appearance->scheduleAppearanceUpdate();

    // Connected after the first filling but before the library starts, so no notice from its start
    // is missed.
    connect(m_library.get(), &AudioLibrary::statusChanged, this, &Controller::libraryStatusChanged);
    connect(m_library.get(), &AudioLibrary::itemsReplaced, this, &Controller::libraryItemsReplaced);

    if (RunMode::startsLibrary(m_arguments))
        m_library->start();
}

void Controller::installMenu()
{
    m_menu = new QMenu(QStringLiteral("Quorl"));
    QAction *manage = m_menu->addAction(QStringLiteral("音频管理…"));
    manage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    manage->setShortcutContext(Qt::ApplicationShortcut);
    connect(manage, &QAction::triggered, this, &Controller::openLibraryPanel);
    m_menu->addSeparator();
    QAction *quit = m_menu->addAction(QStringLiteral("退出 Quorl"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    // Queued, so the application quits from the event loop once the menu has finished with the
    // click, not from inside it.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // The shortcuts work from every window of the application through the browser window.
    m_layout->views().window->addAction(manage);
    m_layout->views().window->addAction(quit);
}

bool Controller::handleKey(QObject *receiver, QKeyEvent *event)
{
    const BrowserViews &views = m_layout->views();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Checked before the list test, so Ctrl+F works wherever the focus is. testFlag ignores other
    // modifiers: Ctrl+Shift+F counts as well.
    if (modifiers.testFlag(Qt::ControlModifier) && event->key() == Qt::Key_F) {
        views.search->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    // Shift is left out on purpose of the mask's effect: Shift+Space still plays, while Ctrl+L and
    // Alt+L are passed on.
    const bool blocked = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The preview's keys work from the list (the search field takes letters and Esc itself).
    const bool fromList = !blocked && receiver == views.results && views.window
        && views.window->focusWidget() == views.results;
    // Qt delivers one key press to the native window object before the focused widget, and the
    // filter sees both. Requiring the list itself as receiver makes a press act once, so L does
    // not toggle the loop on and straight off again.
    if (!fromList)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
        m_playback->playSelection();
        return true;
    case Qt::Key_L:
        m_playback->toggleLoop();
        return true;
    case Qt::Key_Escape:
        // Without a range there is nothing to clear, so Esc is not consumed and goes on to the
        // list.
        if (!m_playback->range())
            return false;
        m_playback->clearRange();
        return true;
    default:
        return false;
    }
}

bool Controller::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (handleKey(watched, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::Resize:
        if (watched == m_layout->views().window)
            m_layout->updateWindowLayout();
        break;
    case QEvent::Paint:
        // Once the list has painted, a start that had to read library.json leaves a snapshot
        // for the next one, off the path to the first window.
        if (!m_snapshotAsked && watched == m_layout->views().results->viewport()) {
            // Set before the timer is started, so later paints do not ask again. The library is
            // the timer's context object, so the call is dropped if the library is destroyed
            // first.
            m_snapshotAsked = true;
            QTimer::singleShot(0, m_library.get(), &AudioLibrary::refreshSnapshot);
        }
        break;
    case QEvent::Close:
        // Closing the browser window ends the application, whatever other window is open.
        if (watched == m_layout->views().window)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void Controller::openLibraryPanel()
{
    // Created on first use and then reused. The QPointer turns null if the panel is deleted
    // elsewhere, and the next call makes a new one.
    if (!m_libraryPanel)
        m_libraryPanel = new LibraryPanel(*m_library);
    m_libraryPanel->showWindow();
}

void Controller::libraryStatusChanged()
{
    ActionButton *management = m_layout->views().managementButton;
    management->setToolTip(m_library->status());
    const bool busy = m_library->busy();
    const QString label = busy ? QStringLiteral("正在扫描") : QStringLiteral("音频管理");
    // The label text stands for the busy state. While a scan sends one status after another, only
    // the tooltip changes; label and icon are set when scanning begins or ends.
    if (management->text() != label) {
        management->setLabel(label, busy ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("tray.full"));
        // Repeated after setLabel, so the tooltip ends up as the status whatever setLabel did to
        // it.
        management->setToolTip(m_library->status());
    }
}

void Controller::libraryItemsReplaced(bool contentChanged)
{
    // This is a public slot-like method, and before start() has built the window there is no list
    // to fill.
    if (!m_layout->built())
        return;
    if (contentChanged) {
        m_search->updateLibraryCounts();
        m_search->updateSources();
        m_search->refresh();
    } else {
        m_search->libraryItemsUnchanged();
    }
}

LibraryPanel *Controller::libraryPanel() const
{
    return m_libraryPanel;
}
