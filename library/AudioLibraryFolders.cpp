#include "AudioLibrary.h"
#include "AudioLibraryError.h"
#include "CodePoints.h"
#include "DownloadWatcher.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

void AudioLibrary::addFolders(const QStringList &folders)
{
    QStringList added;
    for (const QString &folder : folders) {
        if (!folder.isEmpty())
            added.append(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    }

    AudioState next = m_state;
    next.settings.folders = CodePoints::sortedUnique(m_state.settings.folders + added);
    if (!save(next))
        return;
    // Folders already in the list are scanned again: the user asked for them.
    requestScan(added, QStringLiteral("手动选择目录"), false);
}

void AudioLibrary::removeFolder(const QString &path)
{
    AudioState next = m_state;
    next.settings.folders.removeAll(path);
    // The folder's sounds and scan records stay: only the list of folders to scan changes.
    if (save(next))
        notify(false);
}

void AudioLibrary::setWatchDownloads(bool on)
{
    AudioState next = m_state;
    next.settings.watchDownloads = on;
    if (save(next))
        updateWatcher(on);
    else
        notify(false);
}

void AudioLibrary::updateWatcher(bool scanOnStart)
{
    if (m_debounce) {
        m_debounce->stop();
        m_debounce->deleteLater();
        m_debounce = nullptr;
    }

    m_watcher.reset();
    m_watching = false;
    m_watchProblem.reset();
    m_warning.reset();

    if (m_state.settings.watchDownloads) {
        QPointer<AudioLibrary> self(this);
        auto watcher = std::make_unique<DownloadWatcher>(m_downloads, [self] {
            if (self)
                self->scheduleWatchScan(1.5);
        });
        if (watcher->start()) {
            m_watcher = std::move(watcher);
            m_watching = true;
            if (scanOnStart)
                requestScan({m_downloads}, QStringLiteral("下载目录初始化"), true);
        } else {
            const QString problem = AudioLibraryError::watchUnavailable().description();
            m_watchProblem = problem;
            m_warning = problem;
            requestScan({m_downloads}, QStringLiteral("下载目录检查"), true);
        }
    }

    notify(false);
}
