#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The bytes of library.json.snapshot: a cache of the loaded state beside library.json, laid out
// to be mapped and used where it lies (little-endian, as this program only runs there).
//
//   Header | tables, each at a multiple of 64 bytes
//
// The header names the tables (offset, size, checksum of each) and what the snapshot was made
// from. Strings are UTF-16 units in one pool; every string elsewhere is a Text: where it starts
// in the pool and its length, in units. Equal values (sources, categories, formats, codecs,
// folders, tags, paths that are also record keys) are stored once, so their Texts are equal.
// Lists of strings (tags, alternates, a record's tags) are numbered, each stored once.
namespace SnapshotLayout {

constexpr char magic[8] = {'Q', 'U', 'O', 'R', 'L', 'S', 'N', 'P'};
// Raised whenever anything below or the search signatures (FoldedText) change meaning.
constexpr uint32_t version = 1;
constexpr std::size_t alignment = 64;

// A length that says "no value" for an optional string.
constexpr uint32_t absent = UINT32_MAX;
// A list number that says "no list" for an optional list.
constexpr uint32_t noList = UINT32_MAX;
// The number of the empty list, which every snapshot has.
constexpr uint32_t emptyList = 0;

struct Text {
    uint32_t start = 0;
    uint32_t length = absent;
};

struct SoundEntry {
    Text id, name, path, source, category;
    uint32_t tags = emptyList;
    uint32_t alternates = emptyList;
    Text format, codec, folder, text;   // folder: absent when unknown
    double duration = 0;
    uint32_t hasDuration = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t bitDepth = 0;
};

struct RecordEntry {
    Text path;
    int64_t size = 0;
    double modified = 0;
    double created = 0;
    uint32_t hasCreated = 0;
    uint32_t stampTags = emptyList;
    int64_t revision = 0;
    Text digest, error, baseCategory;   // absent when none
    uint32_t derivedTags = noList;
    uint32_t unused = 0;
};

// A list: `count` Texts of the list texts table from `first`.
struct ListEntry {
    uint32_t first = 0;
    uint32_t count = 0;
};

// Items sharing source, category and tags (the search index's groups).
struct GroupEntry {
    Text source, category;
    uint32_t tags = emptyList;
    uint32_t unused = 0;
};

enum Table : uint32_t {
    texts,          // char16_t: the string pool
    sounds,         // SoundEntry per item, in order
    records,        // RecordEntry per record
    listTexts,      // Text
    lists,          // ListEntry; list 0 is the empty list
    settings,       // the settings and recent reports as library.json writes them (JSON)
    nameUnits,      // char16_t: the folded names and the padding (SearchTables)
    nameStarts,     // uint32_t per item, one more for the end
    nameAscii,      // uint64_t per item
    nameOthers,     // uint64_t per item
    namePairs,      // uint64_t per item
    groups,         // GroupEntry
    itemGroups,     // uint32_t per item
    folders,        // Text per distinct folder
    itemFolders,    // uint32_t per item; SearchTables::noFolder when unknown
    tableCount
};

struct TableEntry {
    uint64_t offset = 0;
    uint64_t size = 0;        // bytes
    uint64_t checksum = 0;    // Checksum64 of those bytes
};

// What the snapshot was made from: library.json (its size and modification time, which are
// compared at start, and a checksum of its content), and the first bytes of the journal beside
// it that the state includes.
struct Origin {
    int64_t storeSize = 0;
    int64_t storeModifiedNs = 0;
    uint64_t storeChecksum = 0;
    int64_t journalLength = 0;
    uint64_t journalChecksum = 0;
};

struct Header {
    char magic[8] = {};
    uint32_t version = 0;
    uint32_t headerSize = 0;
    uint64_t fileSize = 0;
    // qVersion() of the Qt that folded the names: another Unicode table folds differently.
    char qtVersion[16] = {};
    Origin origin;
    uint64_t itemCount = 0;
    uint64_t recordCount = 0;
    TableEntry tables[tableCount];
    uint64_t checksum = 0;    // Checksum64 of the bytes above
};

static_assert(std::is_trivially_copyable_v<Header>);
static_assert(sizeof(SoundEntry) == 104 && sizeof(RecordEntry) == 80 && sizeof(GroupEntry) == 24);
static_assert(sizeof(Header) % 8 == 0);

} // namespace SnapshotLayout
