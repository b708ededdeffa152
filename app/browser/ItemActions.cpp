#include "ItemActions.h"

#include "BrowserViews.h"
#include "ResultsController.h"
#include "ResultsModel.h"
#include "SearchController.h"
#include "TruncatingLabel.h"
#include "UserDefaults.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

ItemActions::ItemActions(const BrowserViews &views, ResultsModel *results, ResultsController *resultsController,
                         SearchController *search, QObject *parent)
    : QObject(parent), m_views(views), m_results(results), m_resultsController(resultsController), m_search(search)
{
}

QSet<QString> ItemActions::storedFavorites()
{
    const QVariant value = UserDefaults::open().value(QStringLiteral("favorites"));
    QSet<QString> ids;
    if (value.userType() == QMetaType::QStringList) {
        for (const QString &id : value.toStringList())
            ids.insert(id);
    } else if (value.userType() == QMetaType::QVariantList) {
        for (const QVariant &entry : value.toList()) {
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
    defaults.sync();
}

void ItemActions::toggleFavorite()
{
    const std::optional<Sound> &selected = m_resultsController->selected();
    if (!selected)
        return;
    m_results->setFavorite(selected->id, !m_results->isFavorite(selected->id));
    saveFavorites(m_results->favorites());
    m_resultsController->updateActionLabels();
    m_search->favoritesChanged();
}

void ItemActions::reveal()
{
    const std::optional<Sound> &selected = m_resultsController->selected();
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
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that takes its time must not freeze the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [folder](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        if (done->isError())
            QDesktopServices::openUrl(folder);
    });
}

void ItemActions::copyPath()
{
    const std::optional<Sound> &selected = m_resultsController->selected();
    if (!selected)
        return;
    const QString path = selected->existingPath();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(path);
    // A Wayland compositor without a seat (a kiosk, a headless session) takes no selection: Qt
    // drops the text with only a log line, so read it back before telling the user it is copied.
    if (clipboard->text() != path) {
        m_views.hint->setText(copyFailedText());
        return;
    }
    m_views.hint->setText(QStringLiteral("已复制  ") + path);
}

QString ItemActions::copyFailedText()
{
    return QStringLiteral("无法复制路径：桌面没有提供剪贴板。");
}
