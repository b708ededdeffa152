#pragma once

#include "AudioState.h"
#include "Catalog.h"
#include "Category.h"
#include "Clock.h"
#include "FutureSightings.h"
#include "PassControl.h"
#include "PassResult.h"
#include "PendingRecords.h"
#include "SaveQueue.h"
#include "ScanScheduler.h"
#include "ScanOutput.h"
#include "ScanRequest.h"
#include "SearchTables.h"
#include "StateSnapshot.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class DownloadWatcher;
class ScanPass;

// The one store of the local library for the whole run. Main thread only.
// Its load reads library.json and replays the journal beside it (StoreJournal); the writing of
// changes to the journal, and their folding into library.json, is its SaveQueue's, which scan
// runs next its ScanScheduler's, the pass itself a ScanPass's, and the watching of Downloads a
// DownloadWatcher's.
class AudioLibrary : public QObject {
    Q_OBJECT

public:
    using RulesDone = std::function<void(const std::optional<QString> &failure)>;

    // Loads `store`, or seeds a new library from `seed` when the file does not exist.
    explicit AudioLibrary(const Catalog &seed, const QString &store = storePath(),
                          const QString &downloads = defaultDownloads(), QObject *parent = nullptr);
    // Stops a running pass and waits for it first (it hands back nothing), then writes every
    // change still queued.
    ~AudioLibrary() override;

    // Whether this run's state came from the snapshot beside the store rather than from the store.
    bool startedFromSnapshot() const { return m_startedFromSnapshot; }
    // The search index's tables that came with the snapshot, for the items as they were loaded;
    // nothing once the items changed or the tables were taken. Handed out once.
    std::shared_ptr<const SearchTables> takeSearchTables();
    // Writes a snapshot of the state as read, on a background thread at the lowest priority, when
    // this run had to read library.json (the snapshot was missing, stale or unreadable) and made
    // no change yet; the window asks once it has painted. Ends with snapshotWritten().
    void refreshSnapshot();
    // Waits until a snapshot being written is done (its snapshotWritten() is still delivered).
    void waitForSnapshot() { m_snapshotWriter.waitForDone(); }

    // $XDG_DATA_HOME/app.kelvarion.bramvault/library.json
    static QString storePath();
    // The XDG download folder.
    static QString defaultDownloads();

    // The whole state. After a start from the snapshot its records are still being made for a
    // moment: this waits for them, so the windows read the parts below instead.
    const AudioState &state() const
    {
        m_records.settle();
        return m_state;
    }
    // The parts of the state the windows show, at once.
    const QList<Sound> &items() const { return m_state.items; }
    const AudioSettings &settings() const { return m_state.settings; }
    const QList<ScanReport> &recentReports() const { return m_state.recentReports; }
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
    // The clock of the store's idle fold (SaveQueue::idleFoldMs without a change); the system's
    // unless a test gives its own. Kept apart from the watch's, whose delays tests count.
    void setStoreClock(Clock &clock) { m_saves.setClock(clock); }

    // The store's files: where they stand for the state in force, the hook told when the journal has
    // been folded into library.json, the writer's limits (before the first change), and what the
    // last write cost.
    const StorePosition &storePosition() const { return m_saves.position(); }
    void setFolded(SaveQueue::Folded folded) { m_foldListener = std::move(folded); }
    void setStoreLimits(const StoreWriter::Limits &limits) { m_saves.setLimits(limits); }
    const SaveQueue &saveQueue() const { return m_saves; }

    // The one way the stored state changes. `edit` turns a copy of the newest state (the state in
    // force with every change still being written applied) into the changed one; the change is
    // written on the writer thread and takes effect only when its write succeeded. `done` is told
    // whether it did, in the order the changes were made: at once when nothing can be saved (the
    // state file was unreadable), otherwise once the write has finished. Returns at once.
    void change(SaveQueue::Edit edit, SaveQueue::Done done = {});
    // Writes a whole new state and waits for it and for every change before it: for tools and tests.
    // The windows' operations below never wait.
    bool save(const AudioState &next);
    // True while a change waits for its write or is being written.
    bool writing() const { return m_saves.writing(); }
    // Waits until every change made so far is written and reported (done, warning, notices).
    void waitForWrites() { m_saves.waitForWrites(); }
    // As waitForWrites(), and until the states the writes replaced are freed: for tools that
    // measure memory.
    void waitUntilWriterIdle() { m_saves.waitUntilIdle(); }

    // Validates an editor text and stores its rules. `done` gets the failure's description, if any:
    // at once for a text that is not valid, otherwise once the rules are written (or not).
    void saveRules(const QString &text, RulesDone done);
    QString rulesJSON() const;

    // Scan scheduling.
    void start();
    void scanNow();

    // Folders and the Downloads watch.
    void addFolders(const QStringList &folders);
    void removeFolder(const QString &path);
    void setWatchDownloads(bool on);

    // The request waiting behind a running pass, for the management window and tests.
    const std::optional<ScanRequest> &pendingScan() const { return m_scheduler.pending(); }
    // The stop request and count of files begun of the running or last pass (none before the first):
    // for tests and the benchmark, which may keep it after the library is gone.
    std::shared_ptr<const PassControl> passControl() const;

    // The end of a pass, on the main thread: its output becomes a change of the state, and the pass
    // is over once that is written. Public so that a benchmark can end passes as a scan does.
    void finishPass(const PassResult &result);

signals:
    // What the windows show of the library may have changed: status(), busy(), warning(),
    // watchProblem(), watching(), pendingScan() or the settings. Also sent as a pass progresses.
    void statusChanged();
    // A finished pass's items replaced the list: `contentChanged` false when they are the same
    // sounds, which the views then only adopt (letting the old list go). Sent before the
    // statusChanged() that ends the pass.
    void itemsReplaced(bool contentChanged);
    // The kept scan reports changed.
    void historyChanged();
    // A running pass has inspected `scanned` files so far (status() says so too).
    void scanProgressed(qint64 scanned);
    // The snapshot asked for by refreshSnapshot() was written, or not.
    void snapshotWritten(bool written);

private:
    void notify() { emit statusChanged(); }
    void loadJournal(bool libraryIsState, qint64 included = 0);
    void folded(const AudioState &state, const StorePosition &position);
    void requestScan(const QStringList &folders, const ScanTrigger &trigger, bool automatic);
    void startPass(const ScanRequest &request);
    void progressed(qint64 scanned);
    void scheduleWatchScan(double delaySeconds);
    void updateWatcher(bool scanOnStart);
    void followWatchHealth();
    void saveReported(const std::optional<QString> &failure);
    void recordsReady();

    QList<Category> m_categories;
    QString m_downloads;
    QString m_store;
    std::unique_ptr<DownloadWatcher> m_watcher;
    // The running pass, or the last one until the next begins. Stopped first by the destructor.
    std::unique_ptr<ScanPass> m_pass;
    Clock *m_clock = &Clock::system();
    // The request waiting behind a running pass, and the delayed watch scan.
    ScanScheduler m_scheduler;
    // Future-dated files the last automatic passes put off, handed from each pass to the next.
    FutureSightings m_futureSightings;
    bool m_canSave = true;
    AudioState m_state;
    // A start from the snapshot: the records table being made, a pass waiting for it, and the
    // search tables until the window takes them.
    mutable PendingRecords m_records;
    std::optional<ScanRequest> m_passAfterRecords;
    bool m_startedFromSnapshot = false;
    std::shared_ptr<const SearchTables> m_searchTables;
    QList<Sound> m_searchTablesItems;
    // The bytes of the journal the loaded state includes: a journal is replayed from here.
    qint64 m_journalLength = 0;
    // A start from library.json: the state as read (shared, not copied) and the file it was read
    // from, until refreshSnapshot() hands them to the snapshot's writer.
    std::optional<AudioState> m_stateAsRead;
    std::optional<StateSnapshot::StoreIdentity> m_readFrom;
    JobPool m_snapshotWriter{1, QThread::IdlePriority};
    SaveQueue::Folded m_foldListener;
    bool m_busy = false;
    bool m_watching = false;
    QString m_status;
    std::optional<QString> m_warning;
    std::optional<QString> m_watchProblem;
    // Declared last: destroyed first, it writes what is still queued while the rest is whole.
    SaveQueue m_saves{m_store, m_state, [this](const std::optional<QString> &failure) { saveReported(failure); }};
};
