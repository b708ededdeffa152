/*
 * Turns an AudioState into a snapshot file in one pass over its sounds and one over its records.
 * Tables collects an entry for each of them and hands its strings to Pool, which sends them to the
 * file and returns their positions. fill() lays the file out as header, pool and then the
 * remaining tables, and writes the header last because it holds their offsets, sizes and
 * checksums. write() wraps this in a temporary file that is synced and then renamed, so the target
 * changes only after every earlier step has succeeded. Errors travel as errno values and become
 * text only in write().
 */
#include "SnapshotWriter.h"

#include "Checksum64.h"
#include "FoldedText.h"
#include "SearchTables.h"
#include "StateCoding.h"
#include "SystemErrorText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace SnapshotLayout;

namespace {

uint64_t aligned(uint64_t offset)
{
    // Rounds up: a multiple of the alignment stays as it is, and an offset one past a multiple
    // moves to the next one.
    return (offset + alignment - 1) / alignment * alignment;
}

// Writes all of `size` bytes at `offset`; 0, or the errno of the write that failed.
int writeAt(int fd, const void *data, std::size_t size, uint64_t offset)
{
    const char *from = static_cast<const char *>(data);
    while (size > 0) {
        // pwrite may take fewer bytes than asked, so the loop moves on by what was written and
        // tries again with the rest. A call interrupted by a signal is repeated.
        const ssize_t written = ::pwrite(fd, from, size, off_t(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        from += written;
        size -= std::size_t(written);
        offset += uint64_t(written);
    }
    return 0;
}

// The string pool, written to the file as it grows: only a buffer of it is ever in memory.
class Pool {
public:
    Pool(int fd, uint64_t offset) : m_fd(fd), m_offset(offset) { m_buffer.reserve(bufferUnits); }

    Text add(QStringView text)
    {
        const uint64_t start = m_units;
        // Keeps each start below the value that marks an absent text, and lets start and length
        // fit in 32 bits. A text that does not fit adds no units and gets a placeholder; finish()
        // then reports EFBIG, so that placeholder never reaches a finished snapshot.
        if (start + uint64_t(text.size()) >= absent) {
            m_overflow = true;
            return Text{0, 0};
        }
        m_units += uint64_t(text.size());
        const char16_t *units = text.utf16();
        m_buffer.insert(m_buffer.end(), units, units + text.size());
        if (m_buffer.size() >= bufferUnits)
            flush();
        // The position counts UTF-16 units from the pool's start, not bytes: after texts of 3 and
        // 5 units, the next one starts at 8.
        return Text{uint32_t(start), uint32_t(text.size())};
    }

    // 0, or the errno of a write that failed; EFBIG for more text than a Text can reach.
    int finish()
    {
        flush();
        return m_overflow ? EFBIG : m_failure;
    }

    uint64_t bytes() const { return m_units * 2; }
    // Covers only flushed units, so it is the whole pool's sum only after finish().
    uint64_t checksum() const { return m_sum.value(); }

private:
    // In units: 524288 of them, 1 MiB. The buffer can exceed this by the text that fills it, since
    // add() flushes only after appending.
    static constexpr std::size_t bufferUnits = 1 << 19;

    void flush()
    {
        const std::size_t size = m_buffer.size() * 2;
        m_sum.add(m_buffer.data(), size);
        // The first failure is kept and stops further writes, while later texts still get
        // positions. The caller learns of it from finish().
        if (m_failure == 0)
            m_failure = writeAt(m_fd, m_buffer.data(), size, m_offset + m_written);
        m_written += size;
        m_buffer.clear();
    }

    int m_fd;
    uint64_t m_offset;
    uint64_t m_units = 0;
    uint64_t m_written = 0;
    std::vector<char16_t> m_buffer;
    Checksum64 m_sum;
    int m_failure = 0;
    bool m_overflow = false;
};

struct GroupKey {
    uint64_t source;
    uint64_t category;
    uint32_t tags;
    bool operator==(const GroupKey &) const = default;
};

size_t qHash(const GroupKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.source, key.category, key.tags);
}

uint64_t keyOf(Text text)
{
    // Packs both halves into one number: start 5 and length 3 give 5 * 2^32 + 3. For texts from
    // Tables::shared(), equal keys mean equal strings, so strings need not be compared again.
    return (uint64_t(text.start) << 32) | text.length;
}

// Everything but the pool, as it is gathered.
class Tables {
public:
    // Entry 0 is an empty list put in before any other, so the numbers list() hands out for lists
    // with texts begin at 1.
    explicit Tables(Pool &pool) : m_pool(pool) { lists.push_back(ListEntry{0, 0}); }

    // For strings expected to differ from item to item: it skips the lookup and the hash entry
    // that shared() costs, and stores a repeated string twice.
    Text unique(QStringView text) { return m_pool.add(text); }

    // Equal texts get the same Text.
    Text shared(QStringView text)
    {
        const auto found = m_shared.constFind(text);
        if (found != m_shared.constEnd())
            return *found;
        const Text stored = m_pool.add(text);
        m_shared.insert(text, stored);
        return stored;
    }

    Text sharedOrAbsent(const std::optional<QString> &text) { return text ? shared(*text) : Text{}; }

    // Equal lists get the same number.
    uint32_t list(const QStringList &texts)
    {
        if (texts.isEmpty())
            return emptyList;
        std::vector<Text> stored;
        stored.reserve(std::size_t(texts.size()));
        for (const QString &text : texts)
            stored.push_back(shared(text));
        // The key is the raw bytes of the Texts. That works because shared() gives equal strings
        // the same Text; order counts, so the same tags in another order make another list.
        // QByteArray copies the bytes, so the key outlives the local vector.
        const QByteArray key(reinterpret_cast<const char *>(stored.data()), qsizetype(stored.size() * sizeof(Text)));
        const auto found = m_lists.constFind(key);
        if (found != m_lists.constEnd())
            return *found;
        const uint32_t number = uint32_t(lists.size());
        lists.push_back(ListEntry{uint32_t(listTexts.size()), uint32_t(stored.size())});
        listTexts.insert(listTexts.end(), stored.begin(), stored.end());
        m_lists.insert(key, number);
        return number;
    }

    // Appends exactly one element to each per-sound table, so index i means the same sound in all
    // of them. An early return or a skipped push here would shift every later sound.
    void addSound(const Sound &sound)
    {
        SoundEntry entry;
        entry.id = unique(sound.id);
        entry.name = unique(sound.name);
        entry.path = shared(sound.path);
        entry.source = shared(sound.source);
        entry.category = shared(sound.category);
        entry.tags = list(sound.tags);
        entry.alternates = list(sound.alternates);
        const SoundFacts &facts = sound.facts;
        entry.format = shared(facts.format);
        entry.codec = shared(facts.codec);
        entry.folder = sharedOrAbsent(facts.folder);
        entry.text = unique(facts.text);
        entry.hasDuration = facts.duration.has_value();
        entry.duration = facts.duration.value_or(0);
        entry.sampleRate = facts.sampleRate;
        entry.channels = facts.channels;
        entry.bitDepth = facts.bitDepth;
        sounds.push_back(entry);

        // The search index's tables.
        nameStarts.push_back(uint32_t(nameUnits.size()));
        // An index, not a pointer, because the append may move the vector's storage. The signature
        // is then taken from the folded units, not from the name as written.
        const std::size_t start = nameUnits.size();
        FoldedText::append(nameUnits, sound.name);
        FoldedText::Signature signature;
        signature.add(QStringView(nameUnits.data() + start, qsizetype(nameUnits.size() - start)));
        nameAscii.push_back(signature.ascii);
        nameOthers.push_back(signature.others);
        namePairs.push_back(signature.pairs);

        // Sounds with the same source, category and tag list share a group. Comparing positions
        // and a list number is enough, since all three come from shared() or list().
        const GroupKey key{keyOf(entry.source), keyOf(entry.category), entry.tags};
        auto group = m_groups.constFind(key);
        if (group == m_groups.constEnd()) {
            // The new group's number is the table's size before the push, which is the index the
            // entry then gets.
            group = m_groups.insert(key, uint32_t(groups.size()));
            groups.push_back(GroupEntry{entry.source, entry.category, entry.tags, 0});
        }
        itemGroups.push_back(*group);

        uint32_t folder = SearchTables::noFolder;
        // Tests the optional, not the text: a folder that is present but empty gets a number of
        // its own, and only a missing one keeps noFolder.
        if (facts.folder) {
            auto number = m_folders.constFind(keyOf(entry.folder));
            if (number == m_folders.constEnd()) {
                number = m_folders.insert(keyOf(entry.folder), uint32_t(folders.size()));
                folders.push_back(entry.folder);
            }
            folder = *number;
        }
        itemFolders.push_back(folder);
    }

    void addRecord(const QString &path, const ScanRecord &record)
    {
        RecordEntry entry;
        // Shared with the sounds' paths, so a record for a sound's file adds no second copy of its
        // path to the pool.
        entry.path = shared(path);
        entry.size = record.stamp.size;
        entry.modified = record.stamp.modified;
        // The flag tells a missing creation time from one that is really 0, as both store 0 in the
        // next field.
        entry.hasCreated = record.stamp.created.has_value();
        entry.created = record.stamp.created.value_or(0);
        entry.stampTags = list(record.stamp.tags);
        entry.revision = record.revision;
        entry.digest = record.digest ? unique(*record.digest) : Text{};
        entry.error = sharedOrAbsent(record.error);
        entry.baseCategory = sharedOrAbsent(record.baseCategory);
        // Missing derived tags and an empty list of them stay distinct: the first is noList, the
        // second goes through list().
        entry.derivedTags = record.derivedTags ? list(*record.derivedTags) : noList;
        records.push_back(entry);
    }

    // Call once, after the last addSound(). The closing start gives the last name its end: folded
    // names of 4 and 6 units give starts 0, 4 and 10. It is taken before the padding, which
    // therefore belongs to no name.
    void finishNames()
    {
        nameStarts.push_back(uint32_t(nameUnits.size()));
        nameUnits.resize(nameUnits.size() + FoldedText::padding, FoldedText::paddingUnit);
    }

    std::vector<SoundEntry> sounds;
    std::vector<RecordEntry> records;
    std::vector<Text> listTexts;
    std::vector<ListEntry> lists;
    std::vector<char16_t> nameUnits;
    std::vector<uint32_t> nameStarts;
    std::vector<uint64_t> nameAscii;
    std::vector<uint64_t> nameOthers;
    std::vector<uint64_t> namePairs;
    std::vector<GroupEntry> groups;
    std::vector<uint32_t> itemGroups;
    std::vector<Text> folders;
    std::vector<uint32_t> itemFolders;

private:
    Pool &m_pool;
    // Views of the state's own strings, which outlive the writing.
    QHash<QStringView, Text> m_shared;
    QHash<QByteArray, uint32_t> m_lists;
    QHash<GroupKey, uint32_t> m_groups;
    QHash<uint64_t, uint32_t> m_folders;
};

template <typename T>
std::pair<const void *, std::size_t> bytesOf(const std::vector<T> &values)
{
    return {values.data(), values.size() * sizeof(T)};
}

bool stopped(const std::atomic<bool> *stop)
{
    // A null flag means the writing cannot be stopped. Relaxed order is enough because no other
    // data is handed over through the flag.
    return stop && stop->load(std::memory_order_relaxed);
}

// Fills the snapshot's file; 0, or an errno (ECANCELED when stopped).
int fill(int fd, const AudioState &state, const Origin &origin, const std::atomic<bool> *stop)
{
    Header header;
    std::memcpy(header.magic, magic, sizeof magic);
    header.version = version;
    header.headerSize = sizeof(Header);
    std::strncpy(header.qtVersion, qVersion(), sizeof header.qtVersion - 1);
    header.origin = origin;
    header.itemCount = uint64_t(state.items.size());
    header.recordCount = uint64_t(state.records.size());

    // The pool comes first and is written as it grows; the other tables follow it.
    const uint64_t poolOffset = aligned(sizeof(Header));
    Pool pool(fd, poolOffset);
    Tables tables(pool);
    const std::size_t count = std::size_t(state.items.size());
    tables.sounds.reserve(count);
    tables.records.reserve(std::size_t(state.records.size()));
    tables.nameStarts.reserve(count + 1);
    tables.nameAscii.reserve(count);
    tables.nameOthers.reserve(count);
    tables.namePairs.reserve(count);
    tables.itemGroups.reserve(count);
    tables.itemFolders.reserve(count);
    // Only an estimate for reserve(): it counts the names before folding, and the vector grows if
    // folding makes them longer.
    std::size_t nameUnits = FoldedText::padding;
    for (const Sound &sound : state.items)
        nameUnits += std::size_t(sound.name.size());
    tables.nameUnits.reserve(nameUnits);

    // Runs on through both loops, so the flag is read once per 4096 entries in total: with 3000
    // sounds, first at record 1096.
    std::size_t done = 0;
    for (const Sound &sound : state.items) {
        if (++done % 4096 == 0 && stopped(stop))
            return ECANCELED;
        tables.addSound(sound);
    }
    tables.finishNames();
    for (auto record = state.records.cbegin(); record != state.records.cend(); ++record) {
        if (++done % 4096 == 0 && stopped(stop))
            return ECANCELED;
        tables.addRecord(record.key(), record.value());
    }
    // Must follow the last addSound() and addRecord(), which both add text, and come before the
    // checksum is read.
    if (const int failure = pool.finish(); failure != 0)
        return failure;
    header.tables[texts] = TableEntry{poolOffset, pool.bytes(), pool.checksum()};

    AudioState small;
    small.settings = state.settings;
    small.recentReports = state.recentReports;
    // Only settings and recent reports are encoded here; the items and records stay empty because
    // they have tables of their own. An empty result counts as failure.
    const QByteArray settingsText = encodeState(small);
    if (settingsText.isEmpty())
        return EINVAL;

    // Indexed by table number, so the order must match SnapshotLayout's Table values. The entries
    // point into the vectors and settingsText, which must not change until the loop below is done.
    const std::pair<const void *, std::size_t> parts[tableCount] = {
        {nullptr, 0},   // the pool, written already
        bytesOf(tables.sounds),
        bytesOf(tables.records),
        bytesOf(tables.listTexts),
        bytesOf(tables.lists),
        {settingsText.constData(), std::size_t(settingsText.size())},
        bytesOf(tables.nameUnits),
        bytesOf(tables.nameStarts),
        bytesOf(tables.nameAscii),
        bytesOf(tables.nameOthers),
        bytesOf(tables.namePairs),
        bytesOf(tables.groups),
        bytesOf(tables.itemGroups),
        bytesOf(tables.folders),
        bytesOf(tables.itemFolders),
    };
    uint64_t offset = aligned(poolOffset + pool.bytes());
    for (uint32_t table = texts + 1; table < tableCount; ++table) {
        if (stopped(stop))
            return ECANCELED;
        const auto [data, size] = parts[table];
        // Size and checksum cover the table's own bytes; the gap up to the next aligned offset is
        // in neither.
        header.tables[table] = TableEntry{offset, size, Checksum64::of(data, size)};
        if (const int failure = writeAt(fd, data, size, offset); failure != 0)
            return failure;
        offset = aligned(offset + size);
    }
    header.fileSize = offset;
    // Covers the header's bytes before the checksum field, so every other field must be set by
    // now.
    header.checksum = Checksum64::of(&header, offsetof(Header, checksum));
    // Extends the file to the aligned end recorded in fileSize, since the gap after the last table
    // is never written.
    if (::ftruncate(fd, off_t(offset)) != 0)
        return errno;
    return writeAt(fd, &header, sizeof header, 0);
}

} // namespace

std::optional<QString> SnapshotWriter::write(const QString &path, const AudioState &state, const Origin &origin,
                                             const std::atomic<bool> *stop)
{
    const QByteArray target = QFile::encodeName(path);
    // In the target's own folder, because rename() cannot cross file systems. mkostemp replaces
    // the X's in this buffer, which then holds the real name.
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemErrorText(errno);
    int failure = fill(fd, state, origin, stop);
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (failure == 0 && ::fdatasync(fd) != 0)
        failure = errno;
    // close() stands first so that it runs even after a failure, while the earlier error is the
    // one kept. On Linux the descriptor is gone even after EINTR, so that is not an error and
    // close() is not repeated.
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        failure = errno;
    // A new file takes the old one's name: a process that mapped the old one keeps reading it.
    if (failure == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.constData());
        return systemErrorText(failure);
    }
    // Syncing the folder makes the rename itself last through a crash. Its failure is ignored, as
    // the new snapshot is already in place.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}
