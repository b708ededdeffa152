#include "AudioLibrary.h"
#include "AudioLibraryError.h"
#include "CodePoints.h"
#include "DownloadWatcher.h"

#include <QDir>
#include <QPointer>

void AudioLibrary::addFolders(const QStringList &folders)
{
    QStringList added;
    for (const QString &folder : folders) {
        if (!folder.isEmpty())
            added.append(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
    }

    change(
        [added](AudioState &next) {
            next.settings.folders = CodePoints::sortedUnique(next.settings.folders + added);
            return std::optional<QString>();
        },
        [this, added](bool saved) {
            // Folders already in the list are scanned again: the user asked for them.
            if (saved)
                requestScan(added, ScanTrigger::FolderChoice, false);
        });
}

void AudioLibrary::removeFolder(const QString &path)
{
    // The folder's sounds and scan records stay: only the list of folders to scan changes.
    change(
        [path](AudioState &next) {
            next.settings.folders.removeAll(path);
            return std::optional<QString>();
        },
        [this](bool saved) {
            if (saved)
                notify();
        });
}

void AudioLibrary::setWatchDownloads(bool on)
{
    change(
        [on](AudioState &next) {
            next.settings.watchDownloads = on;
            return std::optional<QString>();
        },
        [this, on](bool saved) {
            if (saved)
                updateWatcher(on);
            else
                notify();
        });
}

void AudioLibrary::updateWatcher(bool scanOnStart)
{
    m_debounce.reset();

    m_watcher.reset();
    m_watching = false;
    m_watchProblem.reset();
    m_warning.reset();

    if (m_state.settings.watchDownloads) {
        QPointer<AudioLibrary> self(this);
        auto watcher = std::make_unique<DownloadWatcher>(
            m_downloads,
            [self] {
                if (self)
                    self->scheduleWatchScan(1.5);
            },
            *m_clock);
        if (watcher->start()) {
            // Later changes of the watch's health arrive from the watcher; this is the first.
            watcher->setOnHealthChanged([self] {
                if (self && self->m_watcher) {
                    self->followWatchHealth();
                    self->notify();
                }
            });
            m_watcher = std::move(watcher);
            followWatchHealth();
            if (scanOnStart)
                requestScan({m_downloads}, ScanTrigger::DownloadsStart, true);
        } else {
            const QString problem = AudioLibraryError::watchUnavailable().description();
            m_watchProblem = problem;
            m_warning = problem;
            requestScan({m_downloads}, ScanTrigger::DownloadsCheck, true);
        }
    }

    notify();
}

void AudioLibrary::followWatchHealth()
{
    // While the Downloads folder is gone the watch is not running: nothing is scanned for it,
    // and both windows say so. A folder left unwatched is a problem even though the rest runs.
    const bool attached = m_watcher->attached();
    const QString problem = AudioLibraryError::watchUnavailable().description();
    m_watching = attached;
    if (attached && m_watcher->complete()) {
        if (m_watchProblem && m_warning == m_watchProblem)
            m_warning.reset();
        m_watchProblem.reset();
    } else {
        m_watchProblem = problem;
        m_warning = problem;
    }
    // A scan asked for by the last events would look for a folder that is not there.
    if (!attached)
        m_debounce.reset();
}
