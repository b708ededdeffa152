/*
 * Carries out the inspector's three buttons for the selected sound; each handler asks the browser
 * state for the selection when clicked and does nothing without one. Favourites are held in the
 * results model while the program runs and written out as a whole after a toggle. Revealing goes
 * to the file manager over D-Bus, with opening the folder as the fallback, and copying reports its
 * outcome through `noted`.
 */
#include "ItemActions.h"

#include "ActionButton.h"
#include "BrowserState.h"
#include "ResultsModel.h"
#include "UserDefaults.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

ItemActions::ItemActions(const Views &views, ResultsModel *results, const BrowserState &state, QObject *parent)
    : QObject(parent), m_views(views), m_results(results), m_state(state)
{
    connect(m_views.favoriteButton, &QPushButton::clicked, this, &ItemActions::toggleFavorite);
    connect(m_views.revealButton, &QPushButton::clicked, this, &ItemActions::reveal);
    connect(m_views.copyButton, &QPushButton::clicked, this, &ItemActions::copyPath);
    connect(&m_state, &BrowserState::selectionChanged, this, &ItemActions::updateButtons);
    // selectionChanged only tells of later changes, so the buttons are brought in line with the
    // current selection here.
    updateButtons();
}

void ItemActions::updateButtons()
{
    const std::optional<Sound> selected = m_state.current();
    for (ActionButton *button : {m_views.favoriteButton, m_views.revealButton, m_views.copyButton})
        button->setEnabled(selected.has_value());
    // Without a selection this is false, so the disabled button reads as the one that adds a
    // favourite.
    const bool favorite = selected && m_results->isFavorite(selected->id);
    m_views.favoriteButton->setLabel(favorite ? QStringLiteral("取消收藏") : QStringLiteral("收藏"),
                                     favorite ? QStringLiteral("star.fill") : QStringLiteral("star"), m_narrow);
    m_views.revealButton->setLabel(QStringLiteral("在文件管理器中显示"), QStringLiteral("folder"), m_narrow);
    m_views.copyButton->setLabel(QStringLiteral("复制路径"), QStringLiteral("doc.on.doc"), m_narrow);
}

void ItemActions::setNarrow(bool narrow)
{
    m_narrow = narrow;
    updateButtons();
}

QSet<QString> ItemActions::storedFavorites()
{
    const QVariant value = UserDefaults::open().value(QStringLiteral("favorites"));
    QSet<QString> ids;
    // saveFavorites writes a variant list, but QSettings can return a list of plain strings as a
    // string list, so both forms are read. A missing key or another type gives an empty set.
    if (value.userType() == QMetaType::QStringList) {
        for (const QString &id : value.toStringList())
            ids.insert(id);
    } else if (value.userType() == QMetaType::QVariantList) {
        for (const QVariant &entry : value.toList()) {
            // One entry that is not a string discards the whole list: "a" followed by the number 5
            // gives no favourites, not just "a".
            if (entry.userType() != QMetaType::QString)
                return {};
            ids.insert(entry.toString());
        }
    }
    return ids;
}

void ItemActions::saveFavorites(const QSet<QString> &ids)
{
    QSettings defaults = UserDefaults::open();
    QVariantList list;
    list.reserve(ids.size());
    for (const QString &id : ids)
        list.append(id);
    defaults.setValue(QStringLiteral("favorites"), list);
    // Writes to storage now instead of leaving it to a later point.
    defaults.sync();
}

void ItemActions::toggleFavorite()
{
    const std::optional<Sound> selected = m_state.current();
    if (!selected)
        return;
    // The model changes first, since the save, the button label and the listeners of
    // favoritesChanged all come after it and two of them read it here.
    m_results->setFavorite(selected->id, !m_results->isFavorite(selected->id));
    saveFavorites(m_results->favorites());
    updateButtons();
    emit favoritesChanged();
}

void ItemActions::reveal()
{
    const std::optional<Sound> selected = m_state.current();
    if (!selected)
        return;
    const QString path = selected->existingPath();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, so even a single file is wrapped in a list.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that takes its time must not freeze the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // The reply arrives after reveal() has returned, so the folder is captured by value. An error,
    // such as no file manager answering to that name, opens the folder without selecting the file.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [folder](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        if (done->isError())
            QDesktopServices::openUrl(folder);
    });
}

void ItemActions::copyPath()
{
    const std::optional<Sound> selected = m_state.current();
    if (!selected)
        return;
    const QString path = selected->existingPath();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(path);
    // A Wayland compositor without a seat (a kiosk, a headless session) takes no selection: Qt
    // drops the text with only a log line, so read it back before telling the user it is copied.
    if (clipboard->text() != path) {
        emit noted({InspectorText::Note::Kind::copyFailed, {}});
        return;
    }
    emit noted({InspectorText::Note::Kind::copied, path});
}
