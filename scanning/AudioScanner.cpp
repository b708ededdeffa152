#include "AudioScanner.h"

#include "ReadAhead.h"
#include "ScanHelpers.h"

#include <QThread>
#include <QUuid>

#include <bit>
#include <vector>

const QStringList AudioScanner::extensions = {
    QStringLiteral("wav"),  QStringLiteral("wave"), QStringLiteral("aif"), QStringLiteral("aiff"),
    QStringLiteral("aifc"), QStringLiteral("mp3"),  QStringLiteral("m4a"), QStringLiteral("aac"),
    QStringLiteral("flac"), QStringLiteral("caf"),  QStringLiteral("mp4a"), QStringLiteral("ogg"),
    QStringLiteral("opus"), QStringLiteral("wma"),  QStringLiteral("m4b"), QStringLiteral("m4r"),
    QStringLiteral("au"),   QStringLiteral("snd"),  QStringLiteral("bwf"),
    // Linux's own extension for Ogg audio: every freedesktop sound theme is made of .oga files.
    QStringLiteral("oga"),
};

namespace {
// Whether no two sounds share an id: first by 64-bit hashes in a flat table, and only when two
// hashes agree by the texts themselves (a million sounds: 0.15 s in a set of texts, a fraction in
// the table).
bool idsUnique(const QList<Sound> &items)
{
    const size_t seed = QHashSeed::globalSeed();
    const size_t capacity = std::bit_ceil(size_t(items.size()) * 2 + 2);
    std::vector<quint64> table(capacity, 0);
    for (const Sound &sound : items) {
        // 0 marks a free slot.
        const quint64 hash = quint64(qHash(QStringView(sound.id), seed)) | 1u;
        size_t at = size_t(hash) & (capacity - 1);
        for (; table[at] != 0; at = (at + 1) & (capacity - 1)) {
            if (table[at] == hash) {
                QSet<QStringView> ids;
                ids.reserve(items.size());
                for (const Sound &each : items)
                    ids.insert(each.id);
                return ids.size() == items.size();
            }
        }
        table[at] = hash;
    }
    return true;
}
} // namespace

AudioScanner::AudioScanner(ScanRequest request, const AudioState &snapshot, QList<Category> categories,
                           QString downloads)
    : m_request(std::move(request)),
      m_categories(std::move(categories)),
      m_settings(snapshot.settings),
      m_downloads(std::move(downloads)),
      m_records(snapshot.records),
      m_startRecords(snapshot.records)
{
    for (const Sound &sound : snapshot.items) {
        if (!sound.facts.folder)
            m_pathsWithoutFolder.insert(sound.path);
    }
    m_snapshotItems = snapshot.items;
    m_idsUnique = idsUnique(m_snapshotItems);
    m_startVerdicts = StartVerdicts(m_startRecords, m_snapshotItems);
    m_rulesReadMetadata = Classification::readsMetadata(m_settings.rules);

    m_report.started = FileStamps::now();
    m_report.trigger = m_request.trigger.text();
    m_report.folders = m_request.folders;
}

AudioScanner::~AudioScanner() = default;


int AudioScanner::defaultWorkers()
{
    // Opening a file with the decoder and hashing it cost far more than walking to it: one file
    // read on the pass's thread and another on a helper keep two cores busy.
    return std::clamp(QThread::idealThreadCount(), 1, 2);
}

ScanOutput AudioScanner::run(const std::function<void(qint64)> &progress)
{
    m_seen.clear();
    m_seenUnreadable.clear();
    if (m_workers > 1) {
        m_helpers = std::make_unique<ScanHelpers>(m_workers - 1);
        m_readAhead = std::make_unique<ReadAhead>(*m_helpers, *m_control);
    }
    for (const QString &folder : m_request.folders) {
        if (m_control->stopRequested())
            break;
        walkFolder(folder, sourceLabel(folder), progress);
    }
    applyWalked(true, progress);
    // The helpers end their task in hand, if any, and begin no other.
    m_helpers.reset();
    m_readAhead.reset();
    if (m_control->stopRequested()) {
        m_stopped = true;
        return {};
    }
    m_report.finished = FileStamps::now();

    ScanOutput output;
    if (!m_itemsTouched && m_idsUnique) {
        output.items = m_snapshotItems;
    } else {
        const QHash<QString, Sound> &byId = items();
        const QStringList &ids = order();
        output.items.reserve(ids.size());
        for (const QString &id : ids) {
            const auto it = byId.constFind(id);
            if (it != byId.cend())
                output.items.append(*it);
        }
    }
    output.records = m_records;
    output.report = m_report;
    output.retry = m_retry;
    return output;
}

QHash<QString, Sound> &AudioScanner::items()
{
    if (!m_itemsBuilt) {
        m_itemsBuilt = true;
        m_items.reserve(m_snapshotItems.size());
        // The first of two sounds sharing an id wins: inserted last.
        for (auto it = m_snapshotItems.crbegin(); it != m_snapshotItems.crend(); ++it)
            m_items.insert(it->id, *it);
    }
    return m_items;
}

QStringList &AudioScanner::order()
{
    if (!m_orderBuilt) {
        m_orderBuilt = true;
        m_order.reserve(m_snapshotItems.size());
        for (const Sound &sound : std::as_const(m_snapshotItems))
            m_order.append(sound.id);
    }
    return m_order;
}

QHash<QString, QString> &AudioScanner::paths()
{
    if (!m_pathsBuilt) {
        m_pathsBuilt = true;
        m_paths.reserve(m_snapshotItems.size());
        // A path in two sounds belongs to the later one.
        for (const Sound &sound : std::as_const(m_snapshotItems)) {
            m_paths.insert(sound.path, sound.id);
            for (const QString &alternate : sound.alternates)
                m_paths.insert(alternate, sound.id);
        }
    }
    return m_paths;
}

QString AudioScanner::sourceLabel(const QString &folder) const
{
    if (folder == m_downloads)
        return QStringLiteral("下载");
    // The last path component, as a file URL names it: trailing slashes do not count.
    QString trimmed = folder;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

void AudioScanner::failLine(const QString &path, const QString &message)
{
    m_report.add(path, ScanOutcome::Failed, message, true);
}
