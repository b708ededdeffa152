/*
 * Sets up and tears down the browser. The constructor loads the favourites, lists the sections,
 * picks the library's paths and creates the controls without a window;
 * applicationDidFinishLaunching then builds and fills the window, installs the key filter and the
 * menu, and only after that listens to the library and starts it. Key presses pass through
 * eventFilter, which also watches the browser window for resizing and closing.
 */
#include "Controller.h"

#include "ActionButton.h"
#include "Appearance.h"
#include "AudioLibrary.h"
#include "AudioPlayer.h"
#include "BramvaultSearchField.h"
#include "BrowserTable.h"
#include "LibraryPanel.h"
#include "ResultsModel.h"
#include "RunMode.h"
#include "SectionsModel.h"
#include "Surface.h"
#include "TruncatingLabel.h"
#include "WaveView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTimer>

namespace {
// The user defaults of the application: the favourites live here.
QSettings userDefaults()
{
    return QSettings(QStringLiteral("app.kelvarion.bramvault"), QStringLiteral("app.kelvarion.bramvault"));
}

// The stored favourites; anything but a list of strings counts as none.
QSet<QString> storedFavorites()
{
    const QVariant value = userDefaults().value(QStringLiteral("favorites"));
    QSet<QString> ids;
    if (value.userType() == QMetaType::QStringList) {
        for (const QString &id : value.toStringList())
            ids.insert(id);
    } else if (value.userType() == QMetaType::QVariantList) {
        for (const QVariant &entry : value.toList()) {
            // One entry of another type discards the whole list: a string followed by a number
            // gives no favourites, not one.
            if (entry.userType() != QMetaType::QString)
                return {};
            ids.insert(entry.toString());
        }
    }
    return ids;
}
} // namespace

Controller::Controller(const Catalog &catalog, const QStringList &arguments, const Storage &storage, QObject *parent)
    : QObject(parent), m_arguments(arguments), m_catalog(catalog)
{
    m_favorites = storedFavorites();
    // Rows 0 and 1 are fixed and the categories follow from row 2; toggleFavorite relies on row 1
    // being the favourites.
    m_sections = {QStringLiteral("全部音效"), QStringLiteral("收藏")};
    for (const Category &category : m_catalog.categories) {
        // Category names key the search words; a repeated name keeps its first entry.
        if (m_terms.contains(category.name))
            continue;
        m_terms.insert(category.name, category.terms);
        m_sections.append(category.name);
    }

    QString store = AudioLibrary::storeURL();
    QString downloads = AudioLibrary::defaultDownloads();
    if (const auto isolated = RunMode::isolatedLibrary(arguments)) {
        store = isolated->store;
        downloads = isolated->downloads;
    }
    // Each path is overridden by itself: a storage with only `store` set still takes its downloads
    // folder from the isolated library, or else the default.
    if (!storage.store.isEmpty())
        store = storage.store;
    if (!storage.downloads.isEmpty())
        downloads = storage.downloads;
    m_library = std::make_unique<AudioLibrary>(m_catalog, store, downloads);

    // Comes last, since the section picker and the sidebar's model are filled from m_sections.
    createControls();
}

// The timer, the key filter and the library's callback are cut off before any widget goes. The
// panel is deleted here because it was built on *m_library, which lives until the members are
// destroyed. m_controlsOwner is null unless the window was never built.
Controller::~Controller()
{
    if (m_timer)
        m_timer->stop();
    if (m_keysInstalled)
        qApp->removeEventFilter(this);
    m_library->onChange = nullptr;
    dropPlayer();
    delete m_libraryPanel.data();
    delete m_window.data();
    delete m_controlsOwner;
    delete m_menu;
}

const QStringList &Controller::sectionIcons()
{
    static const QStringList icons{
        QStringLiteral("waveform"), QStringLiteral("star"), QStringLiteral("arrow.left.arrow.right"),
        QStringLiteral("arrow.up.right"), QStringLiteral("burst"), QStringLiteral("dot.radiowaves.left.and.right"),
        QStringLiteral("figure.walk"), QStringLiteral("leaf"), QStringLiteral("sparkles"),
        QStringLiteral("gamecontroller"), QStringLiteral("headphones")};
    return icons;
}

void Controller::applicationDidFinishLaunching()
{
    if (m_window)
        return;
    buildWindow();

    // Start-up sequence.
    updateLibraryCounts();
    m_sidebar->selectRow(0);
    refresh();
    inspect(std::nullopt);
    // Resetting the inspector wrote its ordinary title; an empty library says how to begin.
    showEmptyStateTitle();

    installKeyMonitor();
    installMenu();

    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &Controller::updateTime);
    m_timer->start();

    m_window->show();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        m_window->raise();
    m_window->activateWindow();
    m_search->setFocus(Qt::OtherFocusReason);
    m_search->applySelectionColors();

    updateWindowLayout();

    // Colours resolved by hand follow at once, so a capture right after a switch is current;
    // the rest of the update is coalesced.
    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, [this] {
        applyLabelColors();
        m_search->applySelectionColors();
    });
    connect(&Appearance::shared(), &Appearance::appearanceChanged, this, &Controller::scheduleAppearanceUpdate);
    scheduleAppearanceUpdate();

    // Set before start(), so a change reported while the library starts is not missed; the weak
    // pointer turns a call after the controller's end into nothing.
    m_library->onChange = [weak = QPointer<Controller>(this)](bool itemsChanged) {
        if (weak)
            weak->libraryChanged(itemsChanged);
    };

    if (RunMode::startsLibrary(m_arguments))
        m_library->start();

    if (const auto check = RunMode::scriptedCheck(m_arguments)) {
        // Queued, so the check begins from the event loop, after this function has returned; the
        // option is copied because `check` is gone by then.
        QTimer::singleShot(0, this, [this, option = *check] { runScriptedCheck(option); });
    }
}

void Controller::installKeyMonitor()
{
    // Installed on the application, the filter sees the events of every window, so eventFilter has
    // to compare the receiver.
    qApp->installEventFilter(this);
    m_keysInstalled = true;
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
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // The shortcuts work from every window of the application through the browser window.
    m_window->addAction(manage);
    m_window->addAction(quit);
}

bool Controller::handleKey(QObject *receiver, QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers.testFlag(Qt::ControlModifier) && event->key() == Qt::Key_F) {
        m_search->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    const bool blocked = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // One key press can pass the filter several times, first for the window and then for the
    // focused widget. The receiver test makes Space play once and leaves it to the search field
    // while that has the focus. Shift is not blocked, so Shift+Space plays too.
    if (event->key() == Qt::Key_Space && !blocked && receiver == m_results && m_window
        && m_window->focusWidget() == m_results) {
        playSelection();
        return true;
    }
    return false;
}

bool Controller::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (handleKey(watched, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::Resize:
        if (watched == m_window)
            windowDidResize();
        break;
    // The quit is queued so that the window handles its own close event first.
    case QEvent::Close:
        // Closing the browser window ends the application, whatever other window is open.
        if (watched == m_window && applicationShouldTerminateAfterLastWindowClosed())
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void Controller::windowDidResize()
{
    updateWindowLayout();
}

void Controller::openLibraryPanel()
{
    // Created at the first opening and reused later; the QPointer makes a new one if the panel was
    // deleted in between.
    if (!m_libraryPanel)
        m_libraryPanel = new LibraryPanel(*m_library);
    m_libraryPanel->refresh();
    m_libraryPanel->showWindow();
}
