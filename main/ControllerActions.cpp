/*
 * Acts on the selected sound: toggles it as a favourite, shows its file in the file manager or
 * copies its path, each doing nothing without a selection. Dragging goes by a row of the filtered
 * list instead. m_favorites is the working set, and each toggle writes it out whole.
 */
#include "Controller.h"

#include "BramvaultSearchField.h"
#include "BrowserTable.h"
#include "ResultsModel.h"
#include "SectionsModel.h"
#include "TruncatingLabel.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

void Controller::saveFavorites() const
{
    QSettings defaults(QStringLiteral("app.kelvarion.bramvault"), QStringLiteral("app.kelvarion.bramvault"));
    // A variant list keeps a lone favourite a list; a string list of one entry can be read back
    // from an INI file as a plain string, which storedFavorites counts as none.
    QVariantList ids;
    ids.reserve(m_favorites.size());
    for (const QString &id : m_favorites)
        ids.append(id);
    defaults.setValue(QStringLiteral("favorites"), ids);
    defaults.sync();
}

void Controller::toggleFavorite()
{
    if (!m_selected)
        return;
    if (m_favorites.contains(m_selected->id))
        m_favorites.remove(m_selected->id);
    else
        m_favorites.insert(m_selected->id);
    saveFavorites();
    updateActionLabels();
    m_sectionsModel->redraw();
    // In the favourites section the toggle changes which sounds belong in the list; elsewhere only
    // the star changes.
    if (m_sidebar->selectedRow() == 1)
        refresh();
    else
        m_resultsModel->redraw();
}

void Controller::reveal()
{
    if (!m_selected)
        return;
    const QString path = m_selected->url();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // Full encoding sends a space in a file name as %20.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that takes its time must not freeze the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // The folder is captured by value, since the selection may change before the reply arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [folder](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        if (done->isError())
            QDesktopServices::openUrl(folder);
    });
}

void Controller::copyPath()
{
    if (!m_selected)
        return;
    const QString path = m_selected->url();
    QGuiApplication::clipboard()->setText(path);
    m_hint->setText(QStringLiteral("已复制  ") + path);
}

QMimeData *Controller::pasteboardWriterForRow(const BrowserTable *table, int row) const
{
    if (table != m_results || row < 0 || row >= m_filtered.size())
        return nullptr;
    auto *item = new QMimeData;
    item->setUrls({QUrl::fromLocalFile(m_filtered.at(row).url())});
    return item;
}

void Controller::controlTextDidBeginEditing()
{
    m_search->applySelectionColors();
}
