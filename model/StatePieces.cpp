#include "StatePieces.h"

#include "CatalogCoding.h"
#include "HeapRoom.h"
#include "HugePages.h"
#include "JsonDecoder.h"
#include "StateDecoding.h"
#include "ZeroedArray.h"

#include <algorithm>
#include <malloc.h>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <string.h>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace StatePieces {
namespace {

using simdjson::dom::element;

// The fixed text around the pieces.
constexpr std::string_view headText = R"({"settings":)";
constexpr std::string_view itemsText = R"(,"items":[)";
constexpr std::string_view recordsText = R"(],"records":{)";
constexpr std::string_view reportsText = R"(},"recentReports":)";
// What follows a record's key.
constexpr std::string_view recordStart = R"(":{"stamp":)";
// The last member of a file that names its journal generation: ,"journal":"<id>".
constexpr std::string_view journalText = R"(,"journal":")";

// The settings and the reports are small; the fixed text around them is looked for this far.
constexpr qint64 firstLook = 1 << 20;
constexpr qint64 farthestLook = 64 << 20;
// Text that shows no boundary in this many bytes (or times the piece size, when more) is not in the
// written layout: rather than reading it all into one piece, the whole text is decoded.
constexpr qint64 longestPiece = 16 << 20;
constexpr qint64 longestInPieces = 64;

// A piece is one level inside the document (the items array, the records object, a top-level
// value): its parse allows one level less, so it fails exactly where the whole text would.
constexpr size_t pieceDepth = simdjson::DEFAULT_MAX_DEPTH - 1;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Only white space, ',', ':', ']' or '}' may follow a string's closing quote: a quote followed by
// anything else opens a string.
bool opensString(char next)
{
    return !(isSpace(next) || next == ',' || next == ':' || next == ']' || next == '}');
}

size_t find(const char *data, size_t size, std::string_view what, size_t from = 0)
{
    const std::string_view text(data, size);
    return text.find(what, from);
}

// The last "}" in `data` that ends a sound and is followed by another: '},{"' and a character that
// a closing quote cannot have after it. std::string_view::npos when there is none.
size_t lastSoundEnd(const char *data, size_t size)
{
    size_t end = size;
    while (end > 0) {
        const void *found = ::memrchr(data, '}', end);
        if (!found)
            break;
        const size_t at = size_t(static_cast<const char *>(found) - data);
        if (at + 4 < size && data[at + 1] == ',' && data[at + 2] == '{' && data[at + 3] == '"' && opensString(data[at + 4]))
            return at;
        end = at;
    }
    return std::string_view::npos;
}

// The comma before the last record key in `data` that is followed by ':{"stamp":'. The key's
// opening quote is the nearest quote before its closing one that no backslash escapes.
size_t lastRecordComma(const char *data, size_t size)
{
    size_t end = size;
    while (end > 0) {
        const void *found = ::memrchr(data, '{', end);
        if (!found)
            return std::string_view::npos;
        const size_t brace = size_t(static_cast<const char *>(found) - data);
        end = brace;
        if (brace < 2 || brace + recordStart.size() - 2 > size
            || std::string_view(data + brace - 2, recordStart.size()) != recordStart)
            continue;
        size_t quote = brace - 2;   // the key's closing quote
        for (;;) {
            const void *before = quote > 0 ? ::memrchr(data, '"', quote) : nullptr;
            if (!before)
                return std::string_view::npos;
            quote = size_t(static_cast<const char *>(before) - data);
            size_t backslashes = 0;
            while (backslashes < quote && data[quote - 1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                break;
        }
        if (quote >= 2 && data[quote - 1] == ',')
            return quote - 1;
        end = quote;
    }
    return std::string_view::npos;
}

// The least room a large buffer is given: four huge pages, the least worth advising.
constexpr size_t hugeBufferBytes = size_t(8) << 20;

// Bytes with room for the parser's padding after them, kept between pieces so that the same
// memory serves piece after piece.
class Buffer {
public:
    char *data() { return m_data.data(); }
    const char *data() const { return m_data.data(); }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }

    // Makes room for `more` bytes at the end and returns where they go; they count once written
    // with grow().
    char *room(size_t more)
    {
        const size_t needed = m_size + more + simdjson::SIMDJSON_PADDING;
        if (needed > m_capacity) {
            size_t capacity = std::max(needed, m_capacity + m_capacity / 2);
            // A piece's text is a few megabytes, filled at once: in huge pages where the kernel
            // grants them, a few faults instead of a thousand. Room not written is never touched.
            if (capacity >= hugeBufferBytes / 8)
                capacity = std::max(capacity, hugeBufferBytes);
            // Pages of its own, which go back to the system with the buffer rather than staying
            // in the heap between the state's blocks.
            ZeroedArray<char> bigger(capacity);
            if (m_size > 0)
                std::memcpy(bigger.data(), m_data.data(), m_size);
            m_data = std::move(bigger);
            m_capacity = capacity;
        }
        return m_data.data() + m_size;
    }
    void grow(size_t written) { m_size += written; }
    void append(const char *bytes, size_t length)
    {
        if (length == 0)
            return;
        std::memcpy(room(length), bytes, length);
        grow(length);
    }
    void append(char c) { append(&c, 1); }
    void truncate(size_t size) { m_size = std::min(m_size, size); }
    // Zeroes the padding, which the parser reads but never uses.
    void pad() { std::memset(room(0), 0, simdjson::SIMDJSON_PADDING); }

private:
    ZeroedArray<char> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

bool read(const Source &source, qint64 offset, qint64 length, Buffer *into)
{
    if (!source.read(offset, into->room(size_t(length)), length))
        return false;
    into->grow(size_t(length));
    return true;
}

// A parser of a piece's depth; one that could not allocate parses nothing (ready() is false).
simdjson::dom::parser pieceParser(size_t capacity)
{
    simdjson::dom::parser parser;
    capacity = std::max<size_t>(capacity, 4096);
    if (parser.allocate(capacity, pieceDepth) != simdjson::SUCCESS || parser.doc.allocate(capacity) != simdjson::SUCCESS)
        return simdjson::dom::parser();
    // Sizes as simdjson's document and stage 1 allocate them for this capacity; each piece fills
    // the first part of them again.
    adviseHugePages(parser.doc.tape.get(), capacity * sizeof(uint64_t));
    adviseHugePages(parser.doc.string_buf.get(), 5 * capacity / 3);
    adviseHugePages(parser.implementation->structural_indexes.get(), capacity * sizeof(uint32_t));
    return parser;
}

bool ready(const simdjson::dom::parser &parser)
{
    return parser.max_depth() == pieceDepth;
}

// Parses one value read whole (the settings, the reports) with a parser of a piece's depth.
bool parseValue(simdjson::dom::parser &parser, Buffer &text, element *out)
{
    if (!ready(parser))
        return false;
    text.pad();
    return parser.parse(reinterpret_cast<const uint8_t *>(text.data()), text.size(), false).get(*out)
           == simdjson::SUCCESS;
}

// Where the fixed text puts the pieces, in file offsets.
struct Layout {
    qint64 settingsBegin = 0;
    qint64 settingsEnd = 0;
    qint64 itemsBegin = 0;
    qint64 recordsEnd = 0;   // the "}" that closes the records
    qint64 reportsBegin = 0;
    qint64 reportsEnd = 0;   // the "}" that closes the document
};

// Finds the settings from the start and the reports from the end; reads them into `settings` and
// `reports` on the way.
bool findLayout(const Source &source, Layout *layout, Buffer *settings, Buffer *reports)
{
    const qint64 size = source.size;
    Buffer head;
    for (qint64 look = std::min(size, firstLook);; look = std::min(size, look * 4)) {
        head.clear();
        if (!read(source, 0, look, &head))
            return false;
        if (head.size() < headText.size() || std::string_view(head.data(), headText.size()) != headText)
            return false;
        const size_t items = find(head.data(), head.size(), itemsText, headText.size());
        if (items != std::string_view::npos) {
            layout->settingsBegin = qint64(headText.size());
            layout->settingsEnd = qint64(items);
            layout->itemsBegin = qint64(items + itemsText.size());
            settings->clear();
            settings->append(head.data() + headText.size(), items - headText.size());
            break;
        }
        if (look == size || look >= farthestLook)
            return false;
    }

    Buffer tail;
    for (qint64 look = std::min(size, firstLook);; look = std::min(size, look * 4)) {
        tail.clear();
        const qint64 start = size - look;
        if (!read(source, start, look, &tail))
            return false;
        size_t last = tail.size();
        while (last > 0 && isSpace(tail.data()[last - 1]))
            --last;
        if (last == 0 || tail.data()[last - 1] != '}')
            return false;
        size_t close = last - 1;
        // The reports end where the journal's name begins, when the file names one.
        if (close > 0 && tail.data()[close - 1] == '"') {
            const size_t journal = std::string_view(tail.data(), close).rfind(journalText);
            if (journal != std::string_view::npos
                && std::string_view(tail.data() + journal + journalText.size(), close - 1 - journal - journalText.size())
                           .find_first_of("\"\\") == std::string_view::npos)
                close = journal;
        }
        const size_t key = std::string_view(tail.data(), close).rfind(reportsText);
        if (key != std::string_view::npos) {
            layout->recordsEnd = start + qint64(key);
            layout->reportsBegin = layout->recordsEnd + qint64(reportsText.size());
            layout->reportsEnd = start + qint64(close);
            reports->clear();
            reports->append(tail.data() + key + reportsText.size(), close - key - reportsText.size());
            break;
        }
        if (look == size || look >= farthestLook)
            return false;
    }
    return layout->itemsBegin <= layout->recordsEnd;
}

// The records' keys, for the sounds' paths to take: most paths are a record's key, and a path that
// takes the key's string is held once (a hundred-odd bytes a sound) while its own copy goes
// straight back to the allocator. Each look-up lands anywhere in a large table and then reads
// the key it found; the sounds of a piece are looked up together, each slot and key asked for a
// few sounds ahead, so that those waits overlap.
class KeyIndex {
    using Storage = QTypedArrayData<char16_t>;

public:
    // Qt hashes texts the slow way (SipHash) when the seed is 0, the fast way (AES) otherwise.
    static size_t hash(QStringView text) { return qHash(text, size_t(0x9E3779B97F4A7C15)); }

    // Room for `count` keys without growing.
    void reserve(qsizetype count)
    {
        size_t places = 16;
        while (full(size_t(count), places))
            places *= 2;
        if (places > m_slots.size())
            rebuild(places);
    }

    // `hash` is hash(key). The index holds no reference: the key must stay, unchanged, while the
    // index is in use (the records table holds it).
    void add(const QString &key, size_t hash)
    {
        Storage *storage = const_cast<QString::DataPointer &>(key.data_ptr()).d_ptr();
        if (!storage)
            return;   // an empty key: nothing to share
        if (full(m_count + 1, m_slots.size()))
            rebuild(std::max<size_t>(16, m_slots.size() * 2));
        place(Slot{hash, storage, reinterpret_cast<const char16_t *>(key.utf16()), key.size()});
        ++m_count;
    }

    // Gives each sound's path (and alternate) that is a key the key's string.
    void share(QList<Sound> &sounds, std::vector<size_t> &hashes) const
    {
        if (m_count == 0)
            return;
        const qsizetype count = sounds.size();
        hashes.resize(size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            hashes[size_t(i)] = hash(sounds.at(i).path);
        constexpr qsizetype ahead = 8;
        Sound *const items = sounds.data();
        for (qsizetype i = 0; i < count; ++i) {
            if (i + ahead < count)
                __builtin_prefetch(&m_slots[hashes[size_t(i + ahead)] & m_mask]);
            if (i + ahead / 2 < count) {
                const Slot &slot = m_slots[hashes[size_t(i + ahead / 2)] & m_mask];
                if (slot.storage)
                    __builtin_prefetch(slot.text);
            }
            take(items[i].path, hashes[size_t(i)]);
            for (QString &alternate : items[i].alternates)
                take(alternate, hash(alternate));
        }
    }

private:
    // A key as its storage, which a sound's path takes a reference to: a look-up reads the slot
    // and the text, and letting the index go touches no key.
    struct Slot {
        size_t hash = 0;
        Storage *storage = nullptr;   // null: a free slot
        const char16_t *text = nullptr;
        qsizetype size = 0;
    };

    // Up to 70 % of the slots are used: a look-up that does not find its slot at once mostly
    // finds it in the same cache line.
    static bool full(size_t count, size_t places) { return count * 10 > places * 7; }

    void place(const Slot &slot)
    {
        size_t at = slot.hash & m_mask;
        while (m_slots[at].storage)
            at = (at + 1) & m_mask;
        m_slots[at] = slot;
    }

    void rebuild(size_t places)
    {
        const ZeroedArray<Slot> old = std::exchange(m_slots, ZeroedArray<Slot>(places));
        m_mask = places - 1;
        for (size_t i = 0; i < old.size(); ++i) {
            if (old[i].storage)
                place(old[i]);
        }
    }

    void take(QString &path, size_t hash) const
    {
        for (size_t at = hash & m_mask; m_slots[at].storage; at = (at + 1) & m_mask) {
            const Slot &slot = m_slots[at];
            if (slot.hash == hash && QStringView(slot.text, slot.size) == path) {
                // A new reference to the key's storage: the path is the key's string.
                slot.storage->ref();
                path = QString(QString::DataPointer(slot.storage, const_cast<char16_t *>(slot.text), slot.size));
                return;
            }
        }
    }

    // Zero-filled pages of their own: a million keys take 64 MB of slots, dropped after the load.
    ZeroedArray<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

struct Piece {
    enum class Kind { items, records };
    struct Record {
        QString key;
        size_t hash = 0;   // KeyIndex::hash(key)
        ScanRecord record;
    };

    Kind kind = Kind::items;
    Buffer text;   // "[" or "{", the piece, "]" or "}"
    qint64 recordsBytes = 0;   // the size of all the records, once known
    bool done = false;
    bool decoded = false;
    QList<Sound> sounds;
    std::vector<Record> records;
};

// Parses and decodes a piece; the paths of sounds take the records' keys from `keys`, complete
// and unchanging by then. `hashes` is room kept between pieces.
bool decodePiece(simdjson::dom::parser &parser, JsonDecoder &decoder, const KeyIndex &keys, std::vector<size_t> &hashes,
                 Piece &piece)
{
    element root;
    if (!ready(parser) || parser.parse(reinterpret_cast<const uint8_t *>(piece.text.data()), piece.text.size(), false).get(root)
        != simdjson::SUCCESS)
        return false;
    const JsonPath at;
    std::int64_t position = 0;
    if (piece.kind == Piece::Kind::items) {
        simdjson::dom::array array;
        if (root.get_array().get(array) != simdjson::SUCCESS)
            return false;
        piece.sounds.clear();
        piece.sounds.reserve(qsizetype(array.size()));
        for (const element entry : array) {
            Sound sound;
            if (!decodeSound(decoder, entry, at.element(position++), &sound))
                return false;
            piece.sounds.append(std::move(sound));
        }
        keys.share(piece.sounds, hashes);
        return true;
    }
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS)
        return false;
    piece.records.clear();
    piece.records.reserve(object.size());
    for (const auto member : object) {
        ScanRecord record;
        if (!decodeRecord(decoder, member.value, at.child(member.key), &record))
            return false;
        QString key = JsonDecoder::text(member.key);
        const size_t hash = KeyIndex::hash(key);
        piece.records.push_back(Piece::Record{std::move(key), hash, std::move(record)});
    }
    return true;
}

// The pieces in flight, in three stages on their own threads: the reading thread fills pieces in
// file order, the workers parse and decode them in any order, and the collecting thread hands the
// results to `take` in file order, so the sounds keep their order and the records table is filled
// by one thread while the others decode.
class Pipeline {
public:
    using Take = std::function<bool(Piece &)>;

    // The workers look sounds' paths up in `keys`, which only `take` changes.
    Pipeline(int threads, qint64 pieceBytes, Take take, const KeyIndex &keys)
        : m_pieces(size_t(threads) + 3), m_take(std::move(take)), m_keys(keys)
    {
        for (Piece &piece : m_pieces)
            m_free.push_back(&piece);
        try {
            for (int i = 0; i < threads; ++i)
                m_threads.emplace_back([this, pieceBytes] { work(pieceBytes); });
            m_threads.emplace_back([this] { collect(); });
        } catch (const std::system_error &) {
            // No thread to be had: nothing is read in pieces, the threads made so far end.
            std::lock_guard lock(m_mutex);
            m_failed = true;
        }
    }

    ~Pipeline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
            m_failed = m_failed || !m_issued.empty();   // what is still queued is skipped
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // A piece to fill, once one is free; null when a piece has failed.
    Piece *acquire()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || !m_free.empty(); });
        if (m_failed)
            return nullptr;
        Piece *piece = m_free.back();
        m_free.pop_back();
        return piece;
    }

    // A piece acquired but not queued.
    void release(Piece *piece)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(piece);
    }

    void queue(Piece *piece)
    {
        {
            std::lock_guard lock(m_mutex);
            piece->done = false;
            m_queued.push_back(piece);
            m_issued.push_back(piece);
        }
        m_changed.notify_all();
    }

    // Waits until every piece queued so far has been taken; false when one failed.
    bool drain()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_issued.empty(); });
        return !m_failed;
    }

private:
    void work(qint64 pieceBytes)
    {
        simdjson::dom::parser parser = pieceParser(size_t(pieceBytes) * 2);
        // One decoder per thread: equal texts and tag lists stay shared across its pieces.
        JsonDecoder decoder;
        std::vector<size_t> hashes;
        HeapRoom room;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_finished || !m_queued.empty(); });
            if (m_queued.empty())
                return;
            Piece *piece = m_queued.front();
            m_queued.pop_front();
            const bool skip = m_failed;
            lock.unlock();
            // A piece's texts take about as many bytes as its JSON, mostly fewer.
            room.prepare(piece->text.size());
            piece->decoded = !skip && decodePiece(parser, decoder, m_keys, hashes, *piece);
            lock.lock();
            piece->done = true;
            m_failed = m_failed || !piece->decoded;
            m_changed.notify_all();
        }
    }

    void collect()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_finished || m_failed || (!m_issued.empty() && m_issued.front()->done); });
            if (m_finished || m_failed)
                return;
            Piece *oldest = m_issued.front();
            lock.unlock();
            const bool taken = m_take(*oldest);
            lock.lock();
            m_issued.pop_front();
            m_free.push_back(oldest);
            m_failed = m_failed || !taken;
            m_changed.notify_all();
        }
    }

    std::vector<Piece> m_pieces;
    const Take m_take;
    const KeyIndex &m_keys;
    // Everything below is shared under the mutex; a piece belongs to the one thread whose stage
    // it is in.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Piece *> m_free;
    std::deque<Piece *> m_queued;   // waiting for a worker
    std::deque<Piece *> m_issued;   // queued and not yet taken, in file order
    bool m_finished = false;
    bool m_failed = false;
    std::vector<std::thread> m_threads;
};

// Reads the sounds and records between the items' "[" and the records' "}" piece by piece.
class Middle {
public:
    Middle(const Source &source, const Layout &layout, const Options &options, AudioState *state)
        : m_source(source), m_end(layout.recordsEnd), m_next(layout.itemsBegin), m_pieceBytes(options.pieceBytes),
          m_state(state), m_carryOffset(layout.itemsBegin)
    {
    }

    // The records come first, so that each sound's path can take its record's key: on the way to
    // them the sounds are only cut into pieces, which are read again once every record is in.
    bool run(int threads)
    {
        Pipeline pipeline(threads, m_pieceBytes, [this](Piece &piece) { return takeResult(piece); }, m_keys);
        std::vector<std::pair<qint64, qint64>> soundPieces;   // where each piece's sounds lie
        for (;;) {
            Piece *piece = pipeline.acquire();
            if (!piece)
                return false;
            const qint64 begin = m_carryOffset;
            const Fill fill = fillPiece(*piece);
            if (fill == Fill::failed)
                return false;
            const qint64 length = qint64(piece->text.size()) - 2;
            if (piece->kind == Piece::Kind::items && length > 0)
                soundPieces.emplace_back(begin, length);
            if (piece->kind == Piece::Kind::records && length > 0)
                pipeline.queue(piece);
            else
                pipeline.release(piece);
            if (fill == Fill::last)
                break;
        }
        if (m_kind != Piece::Kind::records || !pipeline.drain())
            return false;

        for (const auto &[begin, length] : soundPieces)
            m_soundBytes += length;
        for (const auto &[begin, length] : soundPieces) {
            Piece *piece = pipeline.acquire();
            if (!piece)
                return false;
            piece->kind = Piece::Kind::items;
            piece->text.clear();
            piece->text.append('[');
            if (!read(m_source, begin, length, &piece->text))
                return false;
            piece->text.append(']');
            piece->text.pad();
            pipeline.queue(piece);
        }
        return pipeline.drain();
    }

private:
    enum class Fill { more, last, failed };

    // Fills `piece` with the carried bytes and fresh ones up to the last boundary in them.
    Fill fillPiece(Piece &piece)
    {
        const Piece::Kind kind = m_kind;
        piece.kind = kind;
        piece.recordsBytes = m_recordsBytes;
        piece.text.clear();
        piece.text.append(kind == Piece::Kind::items ? '[' : '{');
        piece.text.append(m_carry.data(), m_carry.size());
        m_carry.clear();
        const qint64 contentOffset = m_carryOffset;
        for (qint64 want = m_pieceBytes;; want *= 2) {
            const qint64 fresh = std::min(want, m_end - m_next);
            if (!read(m_source, m_next, fresh, &piece.text))
                return Fill::failed;
            m_next += fresh;
            const bool atEnd = m_next == m_end;
            const char *content = piece.text.data() + 1;
            const size_t size = piece.text.size() - 1;

            size_t pieceEnd = std::string_view::npos;
            size_t restBegin = 0;
            if (kind == Piece::Kind::items) {
                // The items end where the records begin: after the last sound that another follows.
                const size_t soundEnd = lastSoundEnd(content, size);
                const size_t records = find(content, size, recordsText, soundEnd == std::string_view::npos ? 0 : soundEnd);
                if (records != std::string_view::npos) {
                    pieceEnd = records;
                    restBegin = records + recordsText.size();
                    m_kind = Piece::Kind::records;
                    m_recordsBytes = m_end - (m_next - qint64(size - restBegin));
                } else if (soundEnd != std::string_view::npos) {
                    pieceEnd = soundEnd + 1;
                    restBegin = soundEnd + 2;
                } else if (atEnd) {
                    return Fill::failed;
                }
            } else if (atEnd) {
                pieceEnd = size;
                restBegin = size;
            } else {
                const size_t comma = lastRecordComma(content, size);
                if (comma != std::string_view::npos) {
                    pieceEnd = comma;
                    restBegin = comma + 1;
                }
            }
            if (pieceEnd != std::string_view::npos) {
                m_carry.append(content + restBegin, size - restBegin);
                m_carryOffset = contentOffset + qint64(restBegin);
                piece.text.truncate(1 + pieceEnd);
                piece.text.append(kind == Piece::Kind::items ? ']' : '}');
                piece.text.pad();
                return kind == Piece::Kind::records && atEnd && m_carry.size() == 0 ? Fill::last : Fill::more;
            }
            if (atEnd || qint64(size) > std::max(longestPiece, longestInPieces * m_pieceBytes))
                return Fill::failed;
        }
    }

    // On the collecting thread.
    bool takeResult(Piece &piece)
    {
        if (piece.kind == Piece::Kind::items) {
            QList<Sound> &items = m_state->items;
            if (items.isEmpty() && !piece.sounds.isEmpty()) {
                // The first piece tells how many sounds the rest hold; a little more is reserved so
                // that the list seldom grows (growing moves it), and the list's pages, a third of
                // a large library's memory, are advised for huge pages before any is touched.
                // Room never written costs address space only; should even that not be had, the
                // list grows as it fills.
                const double perByte = double(piece.sounds.size()) / double(piece.text.size());
                const qsizetype expected = qsizetype(perByte * double(m_soundBytes) * 1.02) + 16;
                try {
                    items.reserve(expected);
                    adviseHugePages(items.constData(), size_t(items.capacity()) * sizeof(Sound));
                } catch (const std::bad_alloc &) {
                }
            }
            items.append(std::move(piece.sounds));
            piece.sounds.clear();   // keeps its room for the piece's next use
            return true;
        }
        QHash<QString, ScanRecord> &records = m_state->records;
        if (records.isEmpty() && !piece.records.empty()) {
            // The first piece tells how many records the rest hold, near enough that the table
            // seldom grows later. Not more: a table reserved past a power of two takes twice the
            // slots (a million records: 60 MB more).
            const double perByte = double(piece.records.size()) / double(piece.text.size());
            const qsizetype expected = qsizetype(perByte * double(piece.recordsBytes)) + 16;
            records.reserve(expected);
            m_keys.reserve(expected);
        }
        qsizetype count = 0;
        for (Piece::Record &entry : piece.records) {
            // The table's entries are allocated here, most of them while the first pieces come in
            // (each of its spans gets its first entries then): room is looked for every so often.
            if (count++ % roomEvery == 0)
                m_room.prepare(roomEvery * 1024);
            const qsizetype before = records.size();
            m_keys.add(entry.key, entry.hash);
            records.emplace(std::move(entry.key), std::move(entry.record));
            if (records.size() == before)
                return false;   // a key twice: the whole text names it
        }
        piece.records.clear();
        return true;
    }

    const Source &m_source;
    const qint64 m_end;
    qint64 m_next;
    const qint64 m_pieceBytes;
    AudioState *m_state;
    // The reading thread's.
    Piece::Kind m_kind = Piece::Kind::items;
    qint64 m_recordsBytes = 0;
    qint64 m_carryOffset;   // where the carried bytes lie in the file
    // The collecting thread's while the records come in, then read by the workers.
    KeyIndex m_keys;
    Buffer m_carry;
    // The bytes of all the sound pieces, known before the first of them is queued.
    qint64 m_soundBytes = 0;
    // The collecting thread's.
    static constexpr qsizetype roomEvery = 1024;
    HeapRoom m_room;
};

int threadCount(const Options &options)
{
    if (options.threads > 0)
        return options.threads;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

} // namespace

Source Source::of(const QByteArray &text)
{
    return Source{text.size(), [text](qint64 offset, char *to, qint64 length) {
                      if (offset < 0 || length < 0 || offset + length > text.size())
                          return false;
                      std::memcpy(to, text.constData() + offset, size_t(length));
                      return true;
                  }};
}

bool suits(qint64 size)
{
    return size >= (8 << 20);
}

std::optional<AudioState> decode(const Source &source, const Options &options)
{
    // Beyond the parser's largest document the whole text fails, and says so.
    if (source.size <= 0 || quint64(source.size) > simdjson::SIMDJSON_MAXSIZE_BYTES || options.pieceBytes <= 0)
        return std::nullopt;
    Layout layout;
    Buffer settingsText;
    Buffer reportsText;
    if (!findLayout(source, &layout, &settingsText, &reportsText))
        return std::nullopt;

    AudioState state;
    {
        simdjson::dom::parser parser = pieceParser(std::max(settingsText.size(), reportsText.size()));
        JsonDecoder decoder;
        element value;
        if (!parseValue(parser, settingsText, &value) || !decodeSettings(decoder, value, JsonPath{}, &state.settings))
            return std::nullopt;
        if (!parseValue(parser, reportsText, &value) || !decodeReports(decoder, value, JsonPath{}, &state.recentReports))
            return std::nullopt;
    }
    {
        Middle middle(source, layout, options, &state);
        if (!middle.run(threadCount(options)))
            return std::nullopt;
    }
#ifdef __GLIBC__
    // The pieces' buffers and results went back to the allocator in blocks of megabytes between
    // the state's small blocks; give those pages back to the system (a millisecond or two).
    malloc_trim(0);
#endif
    return state;
}

} // namespace StatePieces
