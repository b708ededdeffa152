/*
 * Maps a snapshot file, refuses it unless its checks pass, and then makes the library state, the
 * scan records and the search tables from it without copying the pooled strings. open() works from
 * the header to the table sizes, the checksums and the numbers inside the tables; the sound
 * entries alone wait for stateWithoutRecords(). Copies of a view share one Mapping, which holds
 * both the memory and the descriptor: scan() reads a table in chunks through the descriptor, while
 * table() and text() point into the memory. What the three makers return points there too, so each
 * marks the mapping as kept.
 */
#include "SnapshotView.h"

#include "Checksum64.h"
#include "FoldedText.h"
#include "HugePages.h"
#include "StateCoding.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace SnapshotLayout;

// The mapping; unmapped when the last view goes, unless something was made of it (then never).
// The descriptor reads the tables: on these machines reading a page through a new mapping costs
// a TLB miss that pread() does not, so the mapping is touched only where a string is read.
struct SnapshotView::Mapping {
    const char *data = nullptr;
    std::size_t size = 0;
    int fd = -1;
    // Set once a state, a record table or search tables have been handed out: their strings and
    // pointers lead into the mapping and do not own it, so unmapping would leave them dangling.
    std::atomic<bool> kept{false};

    ~Mapping()
    {
        if (data && !kept.load())
            ::munmap(const_cast<char *>(data), size);
        // Closed even when the mapping is kept, since mapped memory stays valid without its
        // descriptor.
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

void say(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

// Must agree with the type each table is read as: open() uses it to refuse a table that ends in
// the middle of an element. A table not listed here gets 1, which lets any length through.
std::size_t elementSize(Table table)
{
    switch (table) {
    case texts:
    case nameUnits:
        return sizeof(char16_t);
    case sounds:
        return sizeof(SoundEntry);
    case records:
        return sizeof(RecordEntry);
    case listTexts:
    case folders:
        return sizeof(Text);
    case lists:
        return sizeof(ListEntry);
    case settings:
        return 1;
    case nameStarts:
    case itemGroups:
    case itemFolders:
        return sizeof(uint32_t);
    case nameAscii:
    case nameOthers:
    case namePairs:
        return sizeof(uint64_t);
    case groups:
        return sizeof(GroupEntry);
    case tableCount:
        break;
    }
    return 1;
}

} // namespace

// Cheap checks come first: the header alone can refuse a stale or foreign file before its tables
// are read. The order also matters for safety of access: a table's range is checked before it is
// read, and its checksum before its numbers are followed. Every refusal returns nothing and leaves
// its reason in `why`.
std::optional<SnapshotView> SnapshotView::open(const QString &path,
                                              const std::function<bool(const SnapshotLayout::Origin &)> &accepts,
                                              QString *why)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path; it is reported like a file
    // that does not exist.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        say(why, QStringLiteral("没有快照。"));
        return std::nullopt;
    }
    struct stat info {};
    // The header is read in place below, so a file shorter than one must be turned away before it
    // is mapped.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || std::size_t(info.st_size) < sizeof(Header)) {
        ::close(fd);
        say(why, QStringLiteral("不是快照文件。"));
        return std::nullopt;
    }
    const std::size_t size = std::size_t(info.st_size);
    void *data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        say(why, QStringLiteral("无法映射快照。"));
        return std::nullopt;
    }
    // From here on the Mapping owns the memory and the descriptor, so the early returns below need
    // no clean-up of their own.
    auto mapping = std::make_shared<Mapping>();
    mapping->data = static_cast<const char *>(data);
    mapping->size = size;
    mapping->fd = fd;
    SnapshotView view(mapping);

    const Header &header = view.header();
    if (std::memcmp(header.magic, magic, sizeof magic) != 0 || header.version != version
        || header.headerSize != sizeof(Header)) {
        say(why, QStringLiteral("快照格式或版本不同。"));
        return std::nullopt;
    }
    // Covers the bytes of the header before the checksum field itself, which is why that field has
    // to stay the last one.
    if (Checksum64::of(&header, offsetof(Header, checksum)) != header.checksum) {
        say(why, QStringLiteral("快照头的校验和不符。"));
        return std::nullopt;
    }
    if (header.fileSize != size) {
        say(why, QStringLiteral("快照长度与记录不符（被截断或加长）。"));
        return std::nullopt;
    }
    // The comparison stops at the field's 16 bytes, so a field without a terminating zero is not
    // read past its end.
    if (std::strncmp(header.qtVersion, qVersion(), sizeof header.qtVersion) != 0) {
        say(why, QStringLiteral("快照由另一版本的 Qt 生成。"));
        return std::nullopt;
    }
    if (!accepts(header.origin)) {
        say(why, QStringLiteral("快照不是由当前的 library.json 和日志生成的。"));
        return std::nullopt;
    }
    // This bound also keeps `items + 1` below from wrapping round.
    if (header.itemCount > uint64_t(INT_MAX) || header.recordCount > uint64_t(INT_MAX)) {
        say(why, QStringLiteral("快照中的数量不可能成立。"));
        return std::nullopt;
    }
    for (uint32_t t = 0; t < tableCount; ++t) {
        const TableEntry &entry = header.tables[t];
        // The offset is compared with the file size before it is subtracted from it, so the
        // subtraction cannot wrap; adding offset and size instead could. In a file of 1000 bytes a
        // table at 960 has 40 bytes left, so a size of 48 is refused.
        if (entry.offset % alignment != 0 || entry.offset < sizeof(Header) || entry.offset > size
            || entry.size > size - entry.offset || entry.size % elementSize(Table(t)) != 0) {
            say(why, QStringLiteral("快照中的表超出文件范围。"));
            return std::nullopt;
        }
    }
    const uint64_t items = header.itemCount;
    // Tables that run parallel to the items must have exactly their count, as they are indexed by
    // item number without a further check. nameStarts has one entry more, the end of the last
    // name. There must be a list 0, and the string pool must stay shorter than `absent`, so that
    // no real length can be mistaken for "no value". The sizes of groups and folders are free: the
    // numbers pointing into them are checked later.
    const bool counted = view.countOf<SoundEntry>(sounds) == items && view.countOf<RecordEntry>(records) == header.recordCount
                         && view.countOf<uint32_t>(nameStarts) == items + 1 && view.countOf<uint64_t>(nameAscii) == items
                         && view.countOf<uint64_t>(nameOthers) == items && view.countOf<uint64_t>(namePairs) == items
                         && view.countOf<uint32_t>(itemGroups) == items && view.countOf<uint32_t>(itemFolders) == items
                         && view.countOf<ListEntry>(lists) >= 1 && view.countOf<char16_t>(texts) < absent;
    if (!counted) {
        say(why, QStringLiteral("快照中的表大小不符。"));
        return std::nullopt;
    }
    // May run on two threads at once: each scan() has its own buffer, and pread() takes its offset
    // as an argument instead of moving a position shared through the descriptor.
    const auto checksumMatches = [&view, &header](uint32_t table) {
        Checksum64 sum;
        const bool read = view.scan<char>(Table(table), [&](const char *bytes, std::size_t count) {
            sum.add(bytes, count);
            return true;
        });
        return read && sum.value() == header.tables[table].checksum;
    };
    // The string pool is most of the file: it is checked on a second thread meanwhile (or here,
    // after the rest, when no thread can be had).
    std::future<bool> poolMatches = std::async(std::launch::async | std::launch::deferred, checksumMatches, texts);
    // tableCount stands for "none spoilt". The loop ends at the first table that fails, and a
    // failure of the string pool takes precedence in the message.
    uint32_t spoilt = tableCount;
    for (uint32_t t = texts + 1; t < tableCount && spoilt == tableCount; ++t) {
        if (!checksumMatches(t))
            spoilt = t;
    }
    if (!poolMatches.get())
        spoilt = texts;
    if (spoilt != tableCount) {
        say(why, QStringLiteral("快照表 %1 的校验和不符。").arg(spoilt));
        return std::nullopt;
    }
    // A matching checksum shows that the bytes are those summed, not that the numbers in them are
    // in range. The checks from here on cover what the makers later use as an index without
    // looking again.
    const std::size_t listTextCount = view.countOf<Text>(listTexts);
    bool first = true;
    // `first` lives outside the callback because scan() calls it once per chunk, and only the
    // first chunk begins with list 0.
    bool listsValid = view.scan<ListEntry>(lists, [&](const ListEntry *entries, std::size_t count) {
        if (std::exchange(first, false) && entries[emptyList].count != 0)
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            // Tested in this order so that the subtraction cannot wrap. With 10 list texts, a list
            // of 3 from 8 is refused, as only 2 are left; an empty list at 10 is accepted.
            if (entries[i].first > listTextCount || entries[i].count > listTextCount - entries[i].first)
                return false;
        }
        return true;
    });
    listsValid = listsValid && view.scan<Text>(listTexts, [&](const Text *entries, std::size_t count) {
        return std::all_of(entries, entries + count, [&](Text text) { return view.validText(text, false); });
    });
    if (!listsValid || !view.checkRecords() || !view.checkSearchTables()) {
        say(why, QStringLiteral("快照中的条目指向表外。"));
        return std::nullopt;
    }
    return view;
}

const Header &SnapshotView::header() const
{
    return *reinterpret_cast<const Header *>(m_mapping->data);
}

// The cast relies on open() having checked that the offset is a multiple of 64: the mapping starts
// on a page boundary, so every element type is aligned.
template <typename T>
const T *SnapshotView::table(Table which) const
{
    return reinterpret_cast<const T *>(m_mapping->data + header().tables[which].offset);
}

// Hands the table to `each` in order, in chunks of at most 1 MiB. False means either that reading
// failed or that `each` refused a chunk; an empty table gives true without a call. The chunk is a
// buffer used again for the next one, so `each` must not keep pointers into it.
template <typename T, typename Each>
bool SnapshotView::scan(Table which, Each each) const
{
    const TableEntry &entry = header().tables[which];
    // Rounded down to whole elements: for a SoundEntry of 104 bytes that is 10082 entries, 1048528
    // bytes.
    constexpr std::size_t chunk = (std::size_t(1) << 20) / sizeof(T);
    std::vector<T> buffer(std::min<std::size_t>(chunk, std::size_t(entry.size / sizeof(T))));
    uint64_t done = 0;
    while (done < entry.size) {
        const std::size_t wanted = std::min<std::size_t>(buffer.size() * sizeof(T), std::size_t(entry.size - done));
        const ssize_t got = ::pread(m_mapping->fd, buffer.data(), wanted, off_t(entry.offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Whole elements only: the file cannot change under the mapping (it is replaced by
        // rename), so a short read means it cannot be read.
        if (got <= 0 || std::size_t(got) % sizeof(T) != 0)
            return false;
        if (!each(static_cast<const T *>(buffer.data()), std::size_t(got) / sizeof(T)))
            return false;
        done += uint64_t(got);
    }
    return true;
}

template <typename T>
std::size_t SnapshotView::countOf(Table which) const
{
    return std::size_t(header().tables[which].size / sizeof(T));
}

bool SnapshotView::validText(Text text, bool optional) const
{
    if (text.length == absent)
        return optional;
    // Added in 64 bits: in 32 bits a start of 4294967295 with a length of 2 would wrap to 1 and
    // pass.
    return uint64_t(text.start) + text.length <= countOf<char16_t>(texts);
}

bool SnapshotView::validList(uint32_t list, bool optional) const
{
    // Has to come before the range test, which would refuse noList even where a missing list is
    // allowed.
    if (list == noList)
        return optional;
    return list < countOf<ListEntry>(lists);
}

// Done once in open(), so that recordsTable() can follow every text and list number without
// checking it.
bool SnapshotView::checkRecords() const
{
    return scan<RecordEntry>(records, [this](const RecordEntry *entries, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const RecordEntry &entry = entries[i];
            if (!validText(entry.path, false) || !validList(entry.stampTags, false) || !validText(entry.digest, true)
                || !validText(entry.error, true) || !validText(entry.baseCategory, true)
                || !validList(entry.derivedTags, true))
                return false;
        }
        return true;
    });
}

bool SnapshotView::checkSearchTables() const
{
    const std::size_t items = std::size_t(header().itemCount);
    const std::size_t units = countOf<char16_t>(nameUnits);
    // The names in order, then exactly the padding.
    std::size_t seen = 0;
    // Both counters run on across the chunks. Two names of 3 and 5 units give the starts 0, 3 and
    // 8, and the unit table must then hold 8 units and the padding. Equal neighbours are allowed:
    // they are an empty name.
    uint32_t previous = 0;
    const bool ordered = scan<uint32_t>(nameStarts, [&](const uint32_t *starts, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++seen) {
            if ((seen == 0 && starts[i] != 0) || starts[i] < previous)
                return false;
            previous = starts[i];
        }
        return true;
    });
    // The test against the padding comes first, as the subtraction after it would wrap for a
    // shorter table.
    if (!ordered || units < FoldedText::padding || previous != units - FoldedText::padding)
        return false;
    const std::size_t groupCount = countOf<GroupEntry>(groups);
    const GroupEntry *groupEntries = table<GroupEntry>(groups);
    for (std::size_t g = 0; g < groupCount; ++g) {
        if (!validText(groupEntries[g].source, false) || !validText(groupEntries[g].category, false)
            || !validList(groupEntries[g].tags, false))
            return false;
    }
    const std::size_t folderCount = countOf<Text>(folders);
    const Text *folderEntries = table<Text>(folders);
    for (std::size_t f = 0; f < folderCount; ++f) {
        if (!validText(folderEntries[f], false))
            return false;
    }
    Q_UNUSED(items);
    return scan<uint32_t>(itemGroups, [&](const uint32_t *numbers, std::size_t count) {
               return std::all_of(numbers, numbers + count, [&](uint32_t group) { return group < groupCount; });
           })
           && scan<uint32_t>(itemFolders, [&](const uint32_t *numbers, std::size_t count) {
                  return std::all_of(numbers, numbers + count, [&](uint32_t folder) {
                      // noFolder is the one number outside the table that is allowed; whoever uses
                      // an item's folder number has to test for it before indexing.
                      return folder < folderCount || folder == SearchTables::noFolder;
                  });
              });
}

// The string returned does not own its characters: fromRawData() leaves them in the mapping, so
// they are valid only while it is. A caller that hands such strings out must set `kept`. An empty
// and an absent text both come back as a null string; optionalText() tells them apart.
QString SnapshotView::text(Text text) const
{
    if (text.length == 0 || text.length == absent)
        return QString();
    return QString::fromRawData(reinterpret_cast<const QChar *>(table<char16_t>(texts) + text.start),
                                qsizetype(text.length));
}

std::optional<QString> SnapshotView::optionalText(Text text) const
{
    // Only `absent` means no value: a text of length 0 is a value that is present and empty.
    if (text.length == absent)
        return std::nullopt;
    return this->text(text);
}

namespace {

// Every list of the snapshot, made once: equal lists of the state share one.
template <typename TextOf>
std::vector<QStringList> makeLists(const ListEntry *entries, std::size_t count, const Text *texts, TextOf textOf)
{
    // The result is indexed by list number, so list 0 keeps its place and is simply left empty. A
    // QStringList is implicitly shared, so every item given a copy refers to the same strings
    // until one of them is changed.
    std::vector<QStringList> made(count);
    for (std::size_t i = 1; i < count; ++i) {
        QStringList &list = made[i];
        list.reserve(entries[i].count);
        for (uint32_t t = 0; t < entries[i].count; ++t)
            list.append(textOf(texts[entries[i].first + t]));
    }
    return made;
}

} // namespace

// Makes everything but the scan records, which recordsTable() makes separately. If it fails, the
// items made so far are dropped and the mapping is not marked as kept on their account.
std::optional<AudioState> SnapshotView::stateWithoutRecords(QString *why) const
{
    // The settings and reports are decoded on a second thread while the items are made.
    const TableEntry &settingsTable = header().tables[settings];
    // A copy of the bytes, which the task takes by reference: it has to outlive the task, so it is
    // declared before the future.
    const QByteArray settingsText(m_mapping->data + settingsTable.offset, qsizetype(settingsTable.size));
    std::future<std::pair<std::optional<AudioState>, QString>> settingsDecoded =
        std::async(std::launch::async | std::launch::deferred, [&settingsText] {
            QString failure;
            std::optional<AudioState> small = decodeState(settingsText, &failure);
            return std::make_pair(std::move(small), failure);
        });

    const auto textOf = [this](Text t) { return text(t); };
    const std::vector<QStringList> madeLists =
        makeLists(table<ListEntry>(lists), countOf<ListEntry>(lists), table<Text>(listTexts), textOf);

    AudioState state;
    const std::size_t count = countOf<SoundEntry>(sounds);
    // With room for every item from the start, append() never moves them to another buffer, which
    // the advice below would not cover.
    state.items.reserve(qsizetype(count));
    // A million sounds are 300 MB touched once: in huge pages where the kernel offers them.
    adviseHugePages(state.items.constData(), count * sizeof(Sound));
    const bool whole = scan<SoundEntry>(sounds, [&](const SoundEntry *entries, std::size_t chunk) {
      for (std::size_t i = 0; i < chunk; ++i) {
        const SoundEntry &entry = entries[i];
        // open() does not check the sound entries, so each is checked here, before its numbers are
        // used on the string pool and on madeLists. The folder is the only text that may be
        // absent.
        const bool valid = validText(entry.id, false) && validText(entry.name, false) && validText(entry.path, false)
                           && validText(entry.source, false) && validText(entry.category, false)
                           && validList(entry.tags, false) && validList(entry.alternates, false)
                           && validText(entry.format, false) && validText(entry.codec, false)
                           && validText(entry.folder, true) && validText(entry.text, false);
        if (!valid)
            return false;
        SoundFacts facts;
        // The flag tells a missing duration from a stored 0.
        if (entry.hasDuration)
            facts.duration = entry.duration;
        facts.format = text(entry.format);
        facts.codec = text(entry.codec);
        facts.sampleRate = entry.sampleRate;
        facts.channels = entry.channels;
        facts.bitDepth = entry.bitDepth;
        facts.folder = optionalText(entry.folder);
        facts.text = text(entry.text);
        state.items.append(Sound{text(entry.id), text(entry.name), text(entry.path), text(entry.source),
                                 text(entry.category), madeLists[entry.tags], madeLists[entry.alternates],
                                 std::move(facts)});
      }
      return true;
    });
    if (!whole) {
        // Lets the decoding end before the text it reads goes; where no thread was started, this
        // runs it here.
        settingsDecoded.wait();
        say(why, QStringLiteral("快照中的音频条目指向表外。"));
        return std::nullopt;
    }

    // Waits for the second thread, or decodes now if the task was deferred. On failure the
    // decoder's own message becomes the reason.
    const auto [small, failure] = settingsDecoded.get();
    if (!small) {
        say(why, failure);
        return std::nullopt;
    }
    // Only these two parts of the decoded state are used; the items come from the tables.
    state.settings = small->settings;
    state.recentReports = small->recentReports;
    m_mapping->kept = true;
    return state;
}

QHash<QString, ScanRecord> SnapshotView::recordsTable() const
{
    // The lists are built anew here, so the records share theirs with one another but not with the
    // items of stateWithoutRecords().
    const auto textOf = [this](Text t) { return text(t); };
    const std::vector<QStringList> madeLists =
        makeLists(table<ListEntry>(lists), countOf<ListEntry>(lists), table<Text>(listTexts), textOf);
    QHash<QString, ScanRecord> made;
    const std::size_t count = countOf<RecordEntry>(records);
    made.reserve(qsizetype(count));
    scan<RecordEntry>(records, [&](const RecordEntry *entries, std::size_t chunk) {
      for (std::size_t i = 0; i < chunk; ++i) {
        const RecordEntry &entry = entries[i];
        ScanRecord record;
        record.stamp.size = entry.size;
        record.stamp.modified = entry.modified;
        if (entry.hasCreated)
            record.stamp.created = entry.created;
        record.stamp.tags = madeLists[entry.stampTags];
        record.digest = optionalText(entry.digest);
        record.revision = entry.revision;
        record.error = optionalText(entry.error);
        record.baseCategory = optionalText(entry.baseCategory);
        // noList leaves the tags unset, which differs from list 0: tags that are known and empty.
        if (entry.derivedTags != noList)
            record.derivedTags = madeLists[entry.derivedTags];
        // Should a path occur twice, the later record replaces the earlier one.
        made.emplace(text(entry.path), std::move(record));
      }
      return true;
    });
    m_mapping->kept = true;
    return made;
}

// Nothing is copied for the columns that run by item or by name unit: they are pointers into the
// mapping, whose contents open() has checked. Only the groups and folders are built as objects,
// and their strings still lie in the pool.
std::shared_ptr<const SearchTables> SnapshotView::searchTables() const
{
    auto tables = std::make_shared<SearchTables>();
    tables->count = qsizetype(header().itemCount);
    tables->units = table<char16_t>(nameUnits);
    tables->unitCount = qsizetype(countOf<char16_t>(nameUnits));
    tables->starts = table<uint32_t>(nameStarts);
    tables->ascii = table<uint64_t>(nameAscii);
    tables->others = table<uint64_t>(nameOthers);
    tables->pairs = table<uint64_t>(namePairs);
    tables->group = table<uint32_t>(itemGroups);
    tables->folder = table<uint32_t>(itemFolders);
    const ListEntry *listEntries = table<ListEntry>(lists);
    const Text *listTextEntries = table<Text>(listTexts);
    const GroupEntry *groupEntries = table<GroupEntry>(groups);
    for (std::size_t g = 0, count = countOf<GroupEntry>(groups); g < count; ++g) {
        const GroupEntry &entry = groupEntries[g];
        QStringList tags;
        const ListEntry &list = listEntries[entry.tags];
        for (uint32_t t = 0; t < list.count; ++t)
            tags.append(text(listTextEntries[list.first + t]));
        tables->groups.append(SearchTables::Group{text(entry.source), text(entry.category), tags});
    }
    const Text *folderEntries = table<Text>(folders);
    for (std::size_t f = 0, count = countOf<Text>(folders); f < count; ++f)
        tables->folders.append(text(folderEntries[f]));
    // The returned tables hold no reference to the Mapping, so this flag alone keeps their
    // pointers valid once the last view is gone.
    m_mapping->kept = true;
    return tables;
}
