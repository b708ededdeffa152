#include "AudioLibrary.h"

#include "AudioScanner.h"
#include "CodePoints.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

// Passes run one at a time on a single low-priority worker. The pool lives for the whole process
// so that a pass still running when its library goes away finishes on its own and is dropped.
QThreadPool *passPool()
{
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return pool;
}

// Progress crosses to the main thread through one slot: the worker keeps only the latest count
// and posts a delivery only when none is waiting, so a fast pass cannot flood the event loop.
struct ProgressChannel {
    std::atomic<qint64> latest{0};
    std::atomic<bool> pending{false};
};

} // namespace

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
    const QStringList sorted = CodePoints::sortedUnique(folders);
    if (m_busy) {
        // At most one request waits; everything asked for meanwhile is merged into it.
        ScanRequest merged;
        if (!automatic) {
            merged.automatic = false;
            merged.folders = (m_pendingScan ? m_pendingScan->folders : QStringList()) + sorted;
        } else if (m_pendingScan) {
            merged.automatic = m_pendingScan->automatic;
            merged.folders = m_pendingScan->folders + sorted;
        } else {
            merged.automatic = true;
            merged.folders = sorted;
        }
        merged.folders = CodePoints::sortedUnique(merged.folders);
        merged.trigger = merged.automatic ? ScanTrigger::Watch : ScanTrigger::Manual;
        m_pendingScan = merged;
        return;
    }
    startPass(ScanRequest{sorted, trigger, automatic});
}

void AudioLibrary::startPass(const ScanRequest &request)
{
    m_busy = true;
    m_status = QStringLiteral("正在扫描…");
    notify();

    // The pass works on value copies; it never touches the library itself.
    const AudioState snapshot = m_state;
    const QList<Category> categories = m_categories;
    const QString downloads = m_downloads;
    const FutureSightings sightings = m_futureSightings;
    const QPointer<AudioLibrary> self(this);
    const auto channel = std::make_shared<ProgressChannel>();

    passPool()->start([request, snapshot, categories, downloads, sightings, self, channel] {
        QObject *mainThread = QCoreApplication::instance();
        AudioScanner scanner(request, snapshot, categories, downloads);
        scanner.setFutureSightings(sightings);
        ScanOutput output = scanner.run([&](qint64 scanned) {
            channel->latest.store(scanned);
            if (channel->pending.exchange(true) || !mainThread)
                return;
            QMetaObject::invokeMethod(
                mainThread,
                [self, channel] {
                    channel->pending.store(false);
                    if (self)
                        self->progressed(channel->latest.load());
                },
                Qt::QueuedConnection);
        });
        if (!mainThread)
            return;
        PassResult result{std::move(output), request, snapshot.items, false};
        result.itemsAsBefore = result.output.items == snapshot.items;
        QMetaObject::invokeMethod(
            mainThread,
            [self, result = std::move(result), stillOpen = scanner.futureSightings()] {
                if (!self)
                    return;
                self->m_futureSightings = stillOpen;
                self->finishPass(result);
            },
            Qt::QueuedConnection);
    });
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

            if (m_pendingScan) {
                const ScanRequest waiting = *m_pendingScan;
                m_pendingScan.reset();
                // A watch request only runs while the watch does.
                if (!waiting.automatic || m_watching)
                    requestScan(waiting.folders, waiting.trigger, waiting.automatic);
            }
            if (retry)
                scheduleWatchScan(3.0);
        });
}

void AudioLibrary::scheduleWatchScan(double delaySeconds)
{
    if (!m_watching)
        return;
    // Replacing the handle cancels the scan asked for earlier. The handle belongs to the library,
    // so a pending scan never outlives it.
    m_debounce = m_clock->startTimer(int(delaySeconds * 1000.0), [this] {
        if (m_watching)
            requestScan({m_downloads}, ScanTrigger::Watch, true);
    });
}
