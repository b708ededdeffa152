#include "AudioLibrary.h"

#include "AudioLibraryError.h"
#include "CodePoints.h"
#include "DownloadWatcher.h"
#include "DuplicateIds.h"
#include "ScanPass.h"
#include "StateCoding.h"
#include "StoreJournal.h"
#include "SystemErrorText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <cerrno>
#include <limits>
#include <memory>
#include <utility>

namespace {

const QString bundleIdentifier = QStringLiteral("app.kelvarion.bramvault");

QString saveFailure(const QString &description)
{
    return QStringLiteral("无法保存本地索引，稍后可重试。\n") + description;
}

} // namespace

AudioLibrary::AudioLibrary(const Catalog &seed, const QString &store, const QString &downloads, QObject *parent)
    : QObject(parent)
    , m_categories(seed.categories)
    , m_downloads(downloads)
    , m_store(store)
    , m_status(QStringLiteral("就绪"))
{
    m_state.items = seed.items;
    m_saves.setFolded([this](const AudioState &state, const StorePosition &position) { folded(state, position); });
    // The quit's fold leaves a library.json no snapshot names yet: the snapshot of the state it
    // holds is written right after it, so that the next start is quick again.
    m_saves.setFoldedAtQuit([store = m_store](const AudioState &state, const StorePosition &position) {
        StateSnapshot::write(store, state, position.journalBytes, StateSnapshot::identify(store));
    });

    // A snapshot made from library.json as it is, and from the journal's first bytes, is used in
    // place of reading it: the items and settings now, the records table on a worker (state()
    // and change() wait for it, a pass starts once it is there).
    if (std::optional<StateSnapshot::Start> cached = StateSnapshot::read(m_store)) {
        m_state = std::move(cached->state);
        m_startedFromSnapshot = true;
        m_searchTables = cached->view.searchTables();
        m_searchTablesItems = m_state.items;
        m_records.start([view = std::move(cached->view)] { return view.recordsTable(); },
                        [this](PendingRecords::Records records) { m_state.records = std::move(records); },
                        [this] { recordsReady(); });
        // Changes appended after the snapshot was made (a run that ended without folding them)
        // are replayed on the whole state, so they wait for the records table.
        const qint64 included = cached->journalLength;
        if (QFileInfo(StoreJournal::pathOf(m_store)).size() > included)
            m_records.settle();
        loadJournal(true, included);
        m_journalLength = m_saves.position().journalBytes;
        return;
    }

    // A large library is read piece by piece, never held whole (readState).
    const std::optional<StateSnapshot::StoreIdentity> readFrom = StateSnapshot::identify(m_store);
    int errorNumber = 0;
    QString failure;
    std::optional<AudioState> loaded = readState(m_store, &failure, &errorNumber);
    if (loaded) {
        m_state = std::move(*loaded);
        const QList<Sound> asRead = m_state.items;
        separateDuplicateIds(m_state.items);
        const bool asStored = m_state.items.constData() == asRead.constData();
        loadJournal(asStored);
        m_journalLength = m_saves.position().journalBytes;
        // The next start can use a snapshot of this state (library.json and the journal's valid
        // part); it is made once the window is up. A state whose duplicate ids were renumbered
        // here is not library.json's: it is written whole by its first change, snapshot after.
        if (asStored && readFrom && StateSnapshot::identify(m_store) == readFrom) {
            m_stateAsRead = m_state;
            m_readFrom = readFrom;
        }
        return;
    }
    if (errorNumber == ENOENT || errorNumber == ENOTDIR) {
        // Nothing at that path: a new library, first written by the first save. A journal left
        // without its library.json is set aside like any journal of another library.json.
        loadJournal(true);
        return;
    }
    if (errorNumber != 0)
        failure = systemErrorText(errorNumber);
    m_canSave = false;
    m_warning = QStringLiteral("无法读取本地音频库，原索引已保留。请检查音频库文件或先恢复备份。\n") + failure;
}

// Replays the journal of the library.json just read onto the state, and tells the save queue where
// the files stand. `libraryIsState`: the state read is library.json's, unchanged by the load.
// `included`: the journal's first bytes the state already holds (a start from the snapshot).
void AudioLibrary::loadJournal(bool libraryIsState, qint64 included)
{
    const QString generation = StoreJournal::generationOf(m_store);
    const qint64 libraryBytes = QFileInfo(m_store).size();
    const QString journal = StoreJournal::pathOf(m_store);
    StoreJournal::Replay replay = StoreJournal::replay(journal, generation, m_state, included);
    // Changes the state already holds are changes the journal holds all the same: a fold takes
    // them in, and library.json alone is not the state.
    if (replay.outcome == StoreJournal::Replay::Outcome::replayed && included > replay.headerLength)
        replay.changes += 1;
    const auto setAside = [&](const char *kind) -> std::optional<QString> {
        const QString aside = journal + QLatin1Char('.') + QLatin1String(kind) + QLatin1Char('-')
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (QFile::exists(aside) || !QFile::rename(journal, aside))
            return std::nullopt;
        return QFileInfo(aside).fileName();
    };
    const auto cannotSave = [&](const QString &why) {
        m_canSave = false;
        m_warning = QStringLiteral("无法读取本地索引的修改日志，原索引已保留。\n") + why;
    };

    switch (replay.outcome) {
    case StoreJournal::Replay::Outcome::absent:
        m_saves.resume(generation, libraryBytes, nullptr, libraryIsState);
        return;
    case StoreJournal::Replay::Outcome::replayed:
        // Only the end of the last change written can be torn by a crash; whatever follows the
        // valid part is never guessed at, and goes with the next change.
        if (replay.droppedBytes() > 0)
            m_warning = QStringLiteral("本地索引的修改日志末尾损坏，已丢弃最后 %1 字节的未完成修改。").arg(replay.droppedBytes());
        m_saves.resume(generation, libraryBytes, &replay, libraryIsState && replay.changes == 0);
        return;
    case StoreJournal::Replay::Outcome::otherBase:
        // A fold that ended before its new journal left the old one, which says it went into this
        // library.json; a journal of no change holds nothing. Anything else holds changes this
        // library.json may lack (an older version wrote it): kept aside, and the user told.
        if (replay.changes == 0 || (!generation.isEmpty() && replay.foldedInto == generation)) {
            m_saves.resume(generation, libraryBytes, nullptr, libraryIsState);
            return;
        }
        if (const std::optional<QString> aside = setAside("unmatched")) {
            m_warning = QStringLiteral("本地索引文件已被改写（可能由旧版本），修改日志中的 %1 项修改未载入；日志已另存为 %2。")
                            .arg(replay.changes)
                            .arg(*aside);
            m_saves.resume(generation, libraryBytes, nullptr, libraryIsState);
        } else {
            cannotSave(QStringLiteral("修改日志与索引文件不符，且无法另存。"));
        }
        return;
    case StoreJournal::Replay::Outcome::unreadable:
        if (replay.errorNumber != 0) {
            cannotSave(systemErrorText(replay.errorNumber));
            return;
        }
        // No whole header: nothing in it can be trusted, nor told apart from another journal.
        if (const std::optional<QString> aside = setAside("broken")) {
            m_warning = QStringLiteral("本地索引的修改日志已损坏，无法读取；日志已另存为 %1。").arg(*aside);
            m_saves.resume(generation, libraryBytes, nullptr, libraryIsState);
        } else {
            cannotSave(QStringLiteral("修改日志已损坏，且无法另存。"));
        }
        return;
    }
}

AudioLibrary::~AudioLibrary()
{
    // Before anything the pass's events would reach goes; the save queue, destroyed first of the
    // members, then writes what is queued.
    m_pass.reset();
    // A snapshot still being written in the background is of an older state than the one the
    // quit's fold may write next: it stops first, so that it cannot replace the newer one.
    m_snapshotWriter.stopAndWait();
}

// A state has become library.json (a fold): a snapshot of it is written in the background, when
// library.json is still the one this fold wrote (a later fold writes its own).
void AudioLibrary::folded(const AudioState &state, const StorePosition &position)
{
    if (position.generation == m_saves.position().generation) {
        m_stateAsRead.reset();
        m_readFrom.reset();
        m_snapshotWriter.run(
            [store = m_store, state, journalLength = position.journalBytes,
             readFrom = StateSnapshot::identify(m_store)](const JobPool::StopFlag &stop) {
                return !StateSnapshot::write(store, state, journalLength, readFrom, &stop).has_value();
            },
            [this](bool written) { emit snapshotWritten(written); });
    }
    if (m_foldListener)
        m_foldListener(state, position);
}

QString AudioLibrary::storePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QLatin1Char('/') + bundleIdentifier + QStringLiteral("/library.json");
}

QString AudioLibrary::defaultDownloads()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty())
        return folder;
    return QDir::homePath() + QStringLiteral("/Downloads");
}

std::shared_ptr<const SearchTables> AudioLibrary::takeSearchTables()
{
    std::shared_ptr<const SearchTables> tables;
    if (m_state.items.isSharedWith(m_searchTablesItems))
        tables = std::move(m_searchTables);
    m_searchTables.reset();
    m_searchTablesItems = {};
    return tables;
}

void AudioLibrary::refreshSnapshot()
{
    if (!m_stateAsRead)
        return;
    // The writer reads a shared copy of the state as it was read, with the journal's bytes it
    // includes; it writes nothing if library.json has been replaced since.
    m_snapshotWriter.run(
        [store = m_store, state = std::move(*m_stateAsRead), journalLength = m_journalLength,
         readFrom = m_readFrom](const JobPool::StopFlag &stop) {
            return !StateSnapshot::write(store, state, journalLength, readFrom, &stop).has_value();
        },
        [this](bool written) { emit snapshotWritten(written); });
    m_stateAsRead.reset();
    m_readFrom.reset();
}

void AudioLibrary::recordsReady()
{
    if (std::optional<ScanRequest> waiting = std::exchange(m_passAfterRecords, std::nullopt))
        startPass(*waiting);
}

void AudioLibrary::change(SaveQueue::Edit edit, SaveQueue::Done done)
{
    // Every change is an edit of the whole state, records included.
    m_records.settle();
    // Holding the state as read past a change could keep a second copy of the items alive (one
    // edited in place detaches them); without a window nobody asks for the snapshot, so it goes.
    m_stateAsRead.reset();
    m_readFrom.reset();
    if (!m_canSave) {
        if (done)
            done(false);
        return;
    }
    m_saves.submit(std::move(edit), std::move(done));
}

bool AudioLibrary::save(const AudioState &next)
{
    bool saved = false;
    change(
        [next](AudioState &state) {
            state = next;
            return std::optional<QString>();
        },
        [&saved](bool written) { saved = written; });
    waitForWrites();
    return saved;
}

void AudioLibrary::saveReported(const std::optional<QString> &failure)
{
    // A save clears every earlier warning but a standing watch problem.
    m_warning = failure ? saveFailure(*failure) : m_watchProblem;
}

void AudioLibrary::saveRules(const QString &text, RulesDone done)
{
    QStringList names;
    names.reserve(m_categories.size());
    for (const Category &category : m_categories)
        names.append(category.name);

    RuleValidation validation = validateRules(text, names);
    if (!validation.rules) {
        done(AudioLibraryError::invalidRules(validation.message).description());
        return;
    }
    change(
        [rules = std::move(*validation.rules)](AudioState &next) -> std::optional<QString> {
            // The revision cannot rise any further, and keeping it would leave files classified under
            // the old rules looking current: refuse like a failed save.
            if (next.settings.revision == std::numeric_limits<std::int64_t>::max())
                return QStringLiteral("规则修订号已达上限，无法再增加。");
            next.settings.rules = rules;
            next.settings.revision += 1;
            return std::nullopt;
        },
        [this, done = std::move(done)](bool saved) {
            if (!saved) {
                done(AudioLibraryError::invalidRules(m_warning.value_or(QStringLiteral("无法写入规则。"))).description());
                return;
            }
            notify();
            done(std::nullopt);
        });
}

QString AudioLibrary::rulesJSON() const
{
    return renderRules(m_state.settings.rules);
}

void AudioLibrary::start()
{
    if (m_state.settings.watchDownloads)
        updateWatcher(true);
}

void AudioLibrary::scanNow()
{
    QStringList folders = m_state.settings.folders;
    if (m_state.settings.watchDownloads || folders.isEmpty())
        folders.append(m_downloads);
    requestScan(folders, ScanTrigger::Manual, false);
}

void AudioLibrary::requestScan(const QStringList &folders, const ScanTrigger &trigger, bool automatic)
{
    if (folders.isEmpty() || !m_canSave) {
        notify();
        return;
    }
    if (const std::optional<ScanRequest> now = m_scheduler.request(folders, trigger, automatic, m_busy))
        startPass(*now);
}

void AudioLibrary::startPass(const ScanRequest &request)
{
    m_busy = true;
    m_status = QStringLiteral("正在扫描…");
    notify();
    // The pass works on the whole state: after a start from the snapshot it begins once the
    // records table is made.
    if (m_records.pending()) {
        m_passAfterRecords = request;
        return;
    }

    // The pass works on value copies; it never touches the library itself. The last pass, ended
    // by now, goes: its thread has returned and its signals are all delivered.
    m_pass = std::make_unique<ScanPass>(
        ScanPass::Inputs{request, m_state, m_categories, m_downloads, m_futureSightings});
    connect(m_pass.get(), &ScanPass::progressed, this, &AudioLibrary::progressed);
    connect(m_pass.get(), &ScanPass::finished, this, [this](const PassResult &result, const FutureSightings &stillOpen) {
        m_futureSightings = stillOpen;
        finishPass(result);
    });
}

std::shared_ptr<const PassControl> AudioLibrary::passControl() const
{
    return m_pass ? m_pass->control() : nullptr;
}

void AudioLibrary::progressed(qint64 scanned)
{
    if (!m_busy)
        return;
    m_status = QStringLiteral("正在扫描… 已检查 ") + QString::number(scanned) + QStringLiteral(" 个音频");
    emit scanProgressed(scanned);
    notify();
}

void AudioLibrary::finishPass(const PassResult &result)
{
    const ScanReport &report = result.output.report;
    const QString savedStatus = QStringLiteral("扫描完成 · 新增 ") + QString::number(report.added)
                                + QStringLiteral(" · 重复 ") + QString::number(report.duplicates)
                                + QStringLiteral(" · 失败 ") + QString::number(report.failures);
    const bool retry = result.output.retry;
    // Written by the edit, read once the change is done: whether the change brings other items,
    // and whether it kept the pass's report.
    const auto itemsChanged = std::make_shared<bool>(false);
    const auto reportKept = std::make_shared<bool>(false);

    change(
        [output = result.output, request = result.request, itemsChanged, reportKept, before = result.itemsBefore.constData(),
         asBefore = result.itemsAsBefore, first = true](AudioState &next) mutable {
            // The pass's own comparison holds while the items here are still those it started from
            // (`result` keeps them alive during this first run). Otherwise, after a change in between
            // or when this edit runs again after a failed write, compare here.
            *itemsChanged = first && next.items.constData() == before ? !asBefore : output.items != next.items;
            first = false;

            // A quiet automatic pass leaves the history alone; the first Downloads scan is always kept.
            const ScanReport &report = output.report;
            const bool quiet = request.automatic && request.trigger != ScanTrigger::DownloadsStart
                               && report.added + report.updated + report.duplicates + report.failures == 0
                               && !next.recentReports.isEmpty();
            *reportKept = !quiet;
            if (!quiet) {
                next.recentReports.prepend(report);
                while (next.recentReports.size() > AudioState::maxReports)
                    next.recentReports.removeLast();
            }
            // The settings stay those of this moment: they may have changed while the pass ran.
            next.items = output.items;
            next.records = output.records;
            return std::optional<QString>();
        },
        [this, savedStatus, retry, itemsChanged, reportKept](bool saved) {
            m_status = saved ? savedStatus : QStringLiteral("扫描完成 · 保存失败");
            if (retry)
                m_status += QStringLiteral(" · 等待下载完成");
            m_busy = false;
            if (saved) {
                emit itemsReplaced(*itemsChanged);
                if (*reportKept)
                    emit historyChanged();
            }
            notify();

            if (const std::optional<ScanRequest> waiting = m_scheduler.takePending()) {
                // A watch request only runs while the watch does.
                if (!waiting->automatic || m_watching)
                    requestScan(waiting->folders, waiting->trigger, waiting->automatic);
            }
            if (retry)
                scheduleWatchScan(3.0);
        });
}

void AudioLibrary::scheduleWatchScan(double delaySeconds)
{
    if (!m_watching)
        return;
    m_scheduler.delay(*m_clock, int(delaySeconds * 1000.0), [this] {
        if (m_watching)
            requestScan({m_downloads}, ScanTrigger::Watch, true);
    });
}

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
    m_scheduler.cancelDelayed();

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
        m_scheduler.cancelDelayed();
}
