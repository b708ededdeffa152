#include "FileInspection.h"

#include "AudioFacts.h"
#include "AudioLibraryError.h"
#include "CategoryHints.h"
#include "Classification.h"
#include "CodePoints.h"

#include <QUuid>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <vector>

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


QString fileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool fileExists(const QString &path)
{
    struct stat info {};
    return ::stat(path.toUtf8().constData(), &info) == 0;
}

FileInspection::Failure busy()
{
    return {true, AudioLibraryError::busyFile().description()};
}

// Embedded text is kept for search and display, not as an archive of every tag.
constexpr qsizetype kFactsTextLimit = 4096;

} // namespace

FileInspection::FileInspection(ScanRequest request, const AudioState &snapshot, QList<Category> categories)
    : m_request(std::move(request)),
      m_names(std::move(categories)),
      m_settings(snapshot.settings),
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

ScanOutput FileInspection::output()
{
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

QHash<QString, Sound> &FileInspection::items()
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

QStringList &FileInspection::order()
{
    if (!m_orderBuilt) {
        m_orderBuilt = true;
        m_order.reserve(m_snapshotItems.size());
        for (const Sound &sound : std::as_const(m_snapshotItems))
            m_order.append(sound.id);
    }
    return m_order;
}

QHash<QString, QString> &FileInspection::paths()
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

void FileInspection::failLine(const QString &path, const QString &message)
{
    m_report.add(path, ScanOutcome::Failed, message, true);
}

RecordVerdict FileInspection::verdict(const QString &path, const FileStamp &stamp,
                                    const QHash<QString, ScanRecord> &records,
                                    const QHash<QString, QString> &paths) const
{
    RecordVerdict verdict;
    const auto record = records.constFind(path);
    if (record == records.cend() || !(record->stamp == stamp))
        return verdict;
    verdict.stampHeld = true;
    verdict.current = record->revision == m_settings.revision;
    verdict.failed = record->error.has_value();
    if (verdict.current && !verdict.failed)
        verdict.inSound = paths.contains(path);
    return verdict;
}

// Whether inspecting the file will read its content, as far as the walk can tell: new, changed
// or (in a manual pass) failed before. A guess: whatever was not read ahead is read when the
// file's turn comes, so a wrong guess costs time, never a different outcome.
bool FileInspection::worthReadingAhead(const Entry &entry) const
{
    if (!entry.prefetched || !entry.prefetched->stamp || entry.prefetched->stamp->size <= 0)
        return false;
    const FileStamp &stamp = *entry.prefetched->stamp;
    // A young file in an automatic pass is put off without being read; it may still be growing.
    if (m_request.automatic && FileStamps::now() - stamp.modified < youngSeconds)
        return false;
    return !entry.recorded || !entry.recorded->unchanged(m_request.automatic);
}

StampResult FileInspection::stamp(const Entry &entry, bool fresh) const
{
    if (!fresh && entry.prefetched)
        return *entry.prefetched;
    return FileStamps::read(entry.bytes);
}

StampResult FileInspection::stamp(const QString &path) const
{
    return FileStamps::read(path.toUtf8());
}

DigestResult FileInspection::sha256(const QString &path)
{
    return FileStamps::sha256(path.toUtf8());
}

std::optional<QString> FileInspection::cachedDigest(const QString &path, const FileStamp &stamp)
{
    const auto found = m_records.constFind(path);
    if (found != m_records.cend() && found->stamp == stamp && found->digest)
        return found->digest;

    const DigestResult computed = sha256(path);
    if (!computed.digest)
        return std::nullopt;
    // The file must not have moved while it was read.
    const StampResult after = this->stamp(path);
    if (!after.stamp || !(*after.stamp == stamp))
        return std::nullopt;

    ScanRecord record;
    record.stamp = stamp;
    record.digest = computed.digest;
    record.revision = -1;
    const auto previous = m_records.constFind(path);
    if (previous != m_records.cend()) {
        record.baseCategory = previous->baseCategory;
        record.derivedTags = previous->derivedTags;
    }
    m_records.insert(path, record);
    m_touchedRecords.insert(path);
    return computed.digest;
}

// How long the file has looked the way it does now. For an ordinary file that is the time since
// it was last modified. A date in the future tells nothing of the kind, so such a file is timed
// from the moment a pass first saw its present stamp; a record with that stamp means an earlier
// pass already found it settled.
double FileInspection::age(const QString &path, const FileStamp &stamp, bool recordHoldsStamp)
{
    const Date now = FileStamps::now();
    if (stamp.modified <= now)
        return now - stamp.modified;
    if (recordHoldsStamp)
        return std::numeric_limits<double>::infinity();
    const auto seen = m_sightings.constFind(path);
    if (seen == m_sightings.cend() || !(seen->stamp == stamp)) {
        m_sightings.insert(path, FutureSighting{stamp, now});
        return 0;
    }
    return now - seen->seen;
}

ScanRecord FileInspection::plainRecord(const FileStamp &stamp, const QString &digest) const
{
    ScanRecord record;
    record.stamp = stamp;
    record.digest = digest;
    record.revision = m_settings.revision;
    return record;
}

void FileInspection::inspect(const Entry &entry, const QString &ext, const QString &source)
{
    std::optional<FileStamp> known;
    const auto failure = classify(entry, ext, source, known);
    // A file dated in the future stays under watch only while it is put off.
    if (!failure || !failure->busy)
        m_sightings.remove(entry.path);
    if (failure)
        handleFailure(entry.path, known, *failure);
}

// What opening the file for a preview told of it, read ahead of the file's turn or else now;
// nothing when it does not play.
std::optional<AudioFacts> FileInspection::previewed(const Entry &entry) const
{
    if (entry.reading && entry.reading->previews && !*entry.reading->previews)
        return std::nullopt;
    if (entry.reading && entry.reading->facts)
        return entry.reading->facts;
    return previewFacts(entry.path);
}

QString FileInspection::shared(const QString &text)
{
    const auto found = m_sharedTexts.constFind(text);
    if (found != m_sharedTexts.cend())
        return *found;
    m_sharedTexts.insert(text);
    return text;
}

std::optional<QString> FileInspection::folderOf(const QString &path) const
{
    for (const QString &folder : m_request.folders) {
        // The walk names a file by the folder's text and its path below it, as in walkFolder.
        const qsizetype start = folder.endsWith(QLatin1Char('/')) ? folder.size() : folder.size() + 1;
        if (path.size() <= start || !path.startsWith(folder) || path.at(start - 1) != QLatin1Char('/'))
            continue;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash >= start ? path.mid(start, slash - start) : QString();
    }
    return std::nullopt;
}

// The facts of a file that was opened: what the open told, and where it lies. A sound keeps the
// folder it was first found in, relative to the folder that gave it its source.
SoundFacts FileInspection::factsOf(const AudioFacts &read, const QString &path, const std::optional<Sound> &current)
{
    SoundFacts facts;
    if (read.seconds > 0)
        facts.duration = read.seconds;
    facts.format = shared(read.format);
    facts.codec = shared(read.codec);
    facts.sampleRate = read.sampleRate;
    facts.channels = read.channels;
    facts.bitDepth = read.bitDepth;
    facts.folder = current && current->facts.folder ? current->facts.folder : folderOf(path);
    if (facts.folder)
        facts.folder = shared(*facts.folder);
    facts.text = factsText(read, kFactsTextLimit);
    return facts;
}

// An unchanged file is not opened again, but where it lies is known without opening it: a sound
// from a library written before folders were kept gets its folder now. Its length and format
// wait for the file's next real inspection.
void FileInspection::fillFolder(const QString &path)
{
    if (m_pathsWithoutFolder.isEmpty() || !m_pathsWithoutFolder.remove(path))
        return;
    const auto id = std::as_const(paths()).find(path);
    if (id == m_paths.cend())
        return;
    const auto it = items().find(*id);
    if (it == m_items.end() || it->path != path || it->facts.folder)
        return;
    const std::optional<QString> folder = folderOf(path);
    if (!folder)
        return;
    it->facts.folder = shared(*folder);
    m_itemsTouched = true;
}

DigestResult FileInspection::contentDigest(const Entry &entry) const
{
    return entry.reading && entry.reading->digest ? *entry.reading->digest : sha256(entry.path);
}

std::optional<FileInspection::Failure> FileInspection::steady(const Entry &entry, const FileStamp &first) const
{
    const StampResult now = stamp(entry, true);
    if (now.error)
        return Failure{false, *now.error};
    if (!now.stamp || !(*now.stamp == first))
        return busy();
    return std::nullopt;
}

std::optional<FileInspection::Failure> FileInspection::classify(const Entry &entry, const QString &ext,
                                                            const QString &source,
                                                            std::optional<FileStamp> &known)
{
    const QString &path = entry.path;
    const bool automatic = m_request.automatic;

    const StampResult taken = stamp(entry, false);
    if (taken.error)
        return Failure{false, *taken.error};
    if (!taken.stamp)
        return std::nullopt;
    const FileStamp first = *taken.stamp;
    known = first;

    // What the walk learnt of the records holds unless the pass has since changed this file's
    // record: only this file's own turn changes whether its path belongs to a sound.
    const RecordVerdict recorded = entry.recorded && entry.prefetched && !m_touchedRecords.contains(path)
                                       ? *entry.recorded
                                       : verdict(path, first, m_records, paths());

    if (automatic && age(path, first, recorded.stampHeld) < youngSeconds)
        return busy();

    // An automatic pass does not retry a failed file until it changes; a manual one does.
    if (recorded.unchanged(automatic)) {
        ++m_report.unchanged;
        fillFolder(path);
        return std::nullopt;
    }

    std::optional<ScanRecord> old;
    if (const auto it = m_records.constFind(path); it != m_records.cend())
        old = *it;

    std::optional<Sound> existing;
    if (const auto id = std::as_const(paths()).find(path); id != m_paths.cend()) {
        if (const auto it = std::as_const(items()).find(*id); it != m_items.cend())
            existing = *it;
    }

    const std::optional<AudioFacts> facts = first.size > 0 ? previewed(entry) : std::nullopt;
    if (!facts) {
        if (automatic && age(path, first, recorded.stampHeld) < decoderGraceSeconds)
            return busy();
        // A file that vanished since the walk saw it is reported as missing, not as bad audio.
        if (first.size > 0) {
            const StampResult now = stamp(entry, true);
            if (now.error)
                return Failure{false, *now.error};
        }
        return Failure{false, AudioLibraryError::unsupportedAudio().description()};
    }

    const DigestResult hashed = contentDigest(entry);
    if (!hashed.digest)
        return Failure{false, hashed.error.value_or(QString())};
    const QString digest = *hashed.digest;

    if (auto failure = steady(entry, first))
        return failure;

    const std::optional<QString> existingId = existing ? std::optional<QString>(existing->id) : std::nullopt;
    if (const auto targetId = duplicate(path, first, digest, existingId); targetId && items().contains(*targetId)) {
        mergeInto(*targetId, path, existingId, first, digest);
        return std::nullopt;
    }

    std::optional<Sound> current = existing;
    if (existing && leftItsSound(path, *existing, first, digest)) {
        detach(path, existing->id);
        current.reset();
    }

    if (current && current->path != path) {
        // Alternates never re-classify their sound.
        m_records.insert(path, plainRecord(first, digest));
        ++m_report.unchanged;
        return std::nullopt;
    }

    const Classification::Input input = classificationInput(path, ext, first, old, current);
    // Metadata, when a rule reads it, is read before the second steady check, which covers it.
    const Classification decided = Classification::decide(input, m_settings.rules, [&] {
        return entry.reading && entry.reading->metadata ? *entry.reading->metadata : facts->tags;
    });

    if (auto failure = steady(entry, first))
        return failure;

    Sound sound;
    sound.id = current ? current->id : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    sound.name = input.name;
    sound.path = path;
    sound.source = current ? current->source : source;
    sound.category = decided.category;
    sound.tags = decided.tags;
    sound.alternates = current ? current->alternates : QStringList();
    sound.facts = factsOf(*facts, path, current);

    items().insert(sound.id, sound);
    m_itemsTouched = true;
    paths().insert(path, sound.id);
    addToBucket(first.size, path);
    ScanRecord record = plainRecord(first, digest);
    record.baseCategory = decided.base;
    record.derivedTags = decided.derivedTags;
    m_records.insert(path, record);

    // Facts learnt anew (a library kept before they were) change nothing the report speaks of.
    Sound compared = sound;
    if (current)
        compared.facts = current->facts;
    if (current && compared == *current && (!old || !old->digest || *old->digest == digest)) {
        ++m_report.unchanged;
        return std::nullopt;
    }
    if (current) {
        ++m_report.updated;
    } else {
        order().append(sound.id);
        ++m_report.added;
    }
    ++m_report.byCategory[decided.category];
    m_report.add(path, current ? ScanOutcome::Updated : ScanOutcome::Added, decided.note, false);
    return std::nullopt;
}

// Makes `path` one of the paths of the sound `targetId`, whose file has the same content.
void FileInspection::mergeInto(const QString &targetId, const QString &path, const std::optional<QString> &existingId,
                             const FileStamp &first, const QString &digest)
{
    if (existingId)
        detach(path, *existingId);
    Sound target = items().value(targetId);
    if (!target.paths().contains(path))
        target.alternates.append(path);
    items().insert(target.id, target);
    m_itemsTouched = true;
    paths().insert(path, target.id);
    addToBucket(first.size, path);
    m_records.insert(path, plainRecord(first, digest));
    ++m_report.duplicates;
    m_report.add(path, ScanOutcome::Duplicate,
                 QStringLiteral("与「") + target.name + QStringLiteral("」的文件内容一致 · ") + target.category, false);
}

// Copy check: a sound with another copy keeps this path only while that copy still has the
// sound's content; otherwise this file has been edited away from its sound.
bool FileInspection::leftItsSound(const QString &path, const Sound &existing, const FileStamp &first,
                                const QString &digest)
{
    const QStringList copies = existing.paths();
    if (copies.size() < 2)
        return false;
    const auto other =
        std::find_if(copies.cbegin(), copies.cend(), [&](const QString &p) { return p != path && fileExists(p); });
    if (other == copies.cend())
        return false;
    const StampResult otherStamp = stamp(*other);
    if (!otherStamp.stamp)
        return false;
    const bool sameContent =
        otherStamp.stamp->size == first.size && cachedDigest(*other, *otherStamp.stamp) == digest;
    // The copies differ: the one that left the sound is the one whose content moved.
    // This file stays when its content is what the pass found recorded for it, so that
    // an unchanged copy met before the edited one keeps the sound, its id and source.
    const auto recorded = m_startRecords.constFind(path);
    const bool unchanged = recorded != m_startRecords.cend() && recorded->digest && *recorded->digest == digest;
    return !sameContent && !unchanged;
}

// What classification needs to know of the file: its name and tags, its record and its sound.
Classification::Input FileInspection::classificationInput(const QString &path, const QString &ext,
                                                        const FileStamp &first, const std::optional<ScanRecord> &old,
                                                        const std::optional<Sound> &current) const
{
    Classification::Input input;
    input.extension = ext;
    input.name = fileName(path);
    input.finderTags = first.tags;
    if (old) {
        input.rememberedCategory = old->baseCategory;
        input.previousDerived = old->derivedTags;
    }
    if (current) {
        input.ownCategory = current->category;
        input.ownTags = current->tags;
    }
    // Only a file that nothing has placed yet is guessed at.
    if (input.rememberedCategory || input.ownCategory)
        return input;
    const QString name = withoutExtension(input.name);
    if (std::optional<QString> byName = m_names.fromNameTable(name)) {
        input.inferredCategory = *byName;
    } else if (std::optional<CategoryHint> hint = categoryHint(name, folderOf(path).value_or(QString()), m_names.categories())) {
        input.inferredCategory = hint->category;
        input.inferredBy = hint->word;
    } else {
        input.inferredCategory = m_names.fallback();
    }
    return input;
}

void FileInspection::handleFailure(const QString &path, const std::optional<FileStamp> &known, const Failure &failure)
{
    if (failure.busy) {
        ++m_report.deferred;
        if (m_request.automatic)
            m_retry = true;
        else
            failLine(path, failure.message);
        return;
    }
    if (known) {
        ScanRecord record;
        record.stamp = *known;
        record.revision = m_settings.revision;
        record.error = failure.message;
        if (const auto then = m_records.constFind(path); then != m_records.cend()) {
            record.baseCategory = then->baseCategory;
            record.derivedTags = then->derivedTags;
        }
        m_records.insert(path, record);
    }
    failLine(path, failure.message);
}

std::optional<QString> FileInspection::duplicate(const QString &path, const FileStamp &stamp, const QString &digest,
                                               const std::optional<QString> &excluding)
{
    buildBuckets();
    const auto bucket = m_buckets.constFind(stamp.size);
    if (bucket == m_buckets.cend())
        return std::nullopt;
    QStringList candidates(bucket->cbegin(), bucket->cend());
    std::sort(candidates.begin(), candidates.end(), &CodePoints::less);
    for (const QString &candidate : std::as_const(candidates)) {
        // A stopped pass hands back nothing: reading the other copies would be wasted.
        if (m_control && m_control->stopRequested())
            return std::nullopt;
        if (candidate == path)
            continue;
        const auto id = std::as_const(paths()).find(candidate);
        if (id == m_paths.cend() || (excluding && *excluding == *id))
            continue;
        const StampResult other = this->stamp(candidate);
        if (!other.stamp || other.stamp->size != stamp.size)
            continue;
        const std::optional<QString> otherDigest = cachedDigest(candidate, *other.stamp);
        if (otherDigest && *otherDigest == digest)
            return *id;
    }
    return std::nullopt;
}

void FileInspection::detach(const QString &path, const QString &soundId)
{
    paths().remove(path);
    const auto it = items().find(soundId);
    if (it == m_items.end())
        return;
    m_itemsTouched = true;
    QStringList remaining = it->paths();
    remaining.removeAll(path);
    if (it->paths().size() == 1 || remaining.isEmpty()) {
        m_items.erase(it);
        order().removeAll(soundId);
        return;
    }
    it->path = remaining.takeFirst();
    it->name = it->path.mid(it->path.lastIndexOf(QLatin1Char('/')) + 1);
    it->alternates = remaining;
    // The copy has the same content, so the same facts, but lies elsewhere.
    it->facts.folder = folderOf(it->path);
    if (it->facts.folder)
        it->facts.folder = shared(*it->facts.folder);
    else
        m_pathsWithoutFolder.insert(it->path);
}

void FileInspection::addToBucket(std::int64_t size, const QString &path)
{
    m_buckets[size].insert(path);
}

void FileInspection::buildBuckets()
{
    if (m_bucketsBuilt)
        return;
    m_bucketsBuilt = true;
    for (const Sound &sound : std::as_const(m_snapshotItems)) {
        for (const QString &path : sound.paths()) {
            struct stat info {};
            if (::lstat(path.toUtf8().constData(), &info) == 0)
                m_buckets[std::int64_t(info.st_size)].insert(path);
        }
    }
}
