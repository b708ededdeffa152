#pragma once

#include "AudioState.h"
#include "Catalog.h"
#include "Category.h"
#include "Clock.h"
#include "FutureSightings.h"
#include "ScanOutput.h"
#include "ScanRequest.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class DownloadWatcher;

// The one store of the local library for the whole run. Main thread only.
// Implemented across AudioLibrary.cpp (construction, saving, rules),
// AudioLibraryScanning.cpp (scan scheduling) and AudioLibraryFolders.cpp (folders, Downloads watch).
class AudioLibrary : public QObject {
    Q_OBJECT

public:
    // Loads `store`, or seeds a new library from `seed` when the file does not exist.
    explicit AudioLibrary(const Catalog &seed, const QString &store = storeURL(),
                          const QString &downloads = defaultDownloads(), QObject *parent = nullptr);
    ~AudioLibrary() override;

    // $XDG_DATA_HOME/app.kelvarion.bramvault/library.json
    static QString storeURL();
    // The XDG download folder.
    static QString defaultDownloads();

    const AudioState &state() const { return m_state; }
    const QList<Category> &categories() const { return m_categories; }
    const QString &downloads() const { return m_downloads; }
    const QString &store() const { return m_store; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &warning() const { return m_warning; }
    const std::optional<QString> &watchProblem() const { return m_watchProblem; }
    bool busy() const { return m_busy; }
    bool watching() const { return m_watching; }
    bool canSave() const { return m_canSave; }

    // The clock of the watch's delays and of the delayed watch scans; the system's unless a test
    // gives its own. Set it before the watch starts; it must outlive the library.
    void setClock(Clock &clock) { m_clock = &clock; }

    // The change notice: true when the item list changed. Always called on the main thread.
    std::function<void(bool)> onChange;

    // Writes a new state atomically; it takes effect only when the write succeeded.
    bool save(const AudioState &next);

    // Validates an editor text and stores its rules. Returns the failure's description, if any.
    std::optional<QString> saveRules(const QString &text);
    QString rulesJSON() const;

    // Scan scheduling.
    void start();
    void scanNow();

    // Folders and the Downloads watch.
    void addFolders(const QStringList &folders);
    void removeFolder(const QString &path);
    void setWatchDownloads(bool on);

    // The request waiting behind a running pass, for the management window and tests.
    const std::optional<ScanRequest> &pendingScan() const { return m_pendingScan; }

private:
    void notify(bool itemsChanged);
    void requestScan(const QStringList &folders, const ScanTrigger &trigger, bool automatic);
    void startPass(const ScanRequest &request);
    void progressed(qint64 scanned);
    void finishPass(const ScanOutput &output, const ScanRequest &request);
    void scheduleWatchScan(double delaySeconds);
    void updateWatcher(bool scanOnStart);
    void followWatchHealth();

    QList<Category> m_categories;
    QString m_downloads;
    QString m_store;
    std::unique_ptr<DownloadWatcher> m_watcher;
    Clock *m_clock = &Clock::system();
    // The delayed watch scan, while one is due.
    std::unique_ptr<Clock::Timer> m_debounce;
    std::optional<ScanRequest> m_pendingScan;
    // Future-dated files the last automatic passes put off, handed from each pass to the next.
    FutureSightings m_futureSightings;
    bool m_canSave = true;
    AudioState m_state;
    bool m_busy = false;
    bool m_watching = false;
    QString m_status;
    std::optional<QString> m_warning;
    std::optional<QString> m_watchProblem;
};
