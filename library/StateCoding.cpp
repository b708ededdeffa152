/*
 * Converts the catalog and the saved audio state between JSON text and the program's structs.
 * Decoding parses the text with a JsonReader, then walks the tree from a root function down
 * through one function per kind of object; the first false stops the whole walk, and the message
 * is fetched from the JsonDecoder at the top. Objects with fixed keys track what they have met in
 * a bit mask, which requireAll tests at the end. Encoding runs the other way, with nested calls
 * filling one JsonWriter whose failure is checked once, after the last value. The key names on
 * both sides have to stay in step, since they are matched as plain text.
 */
#include "StateCoding.h"

#include "JsonDecoder.h"
#include "JsonReader.h"
#include "JsonWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

using simdjson::dom::element;

namespace {

// Tests bits 0 to N-1 of `seen`, where bit i stands for keys[i], so the order of a caller's key
// table has to match the bit numbers it passes to once(). Optional keys take bits from N upward
// and are not looked at here. With three keys and seen = 0b1101, bit 1 is clear, so keys[1] is
// reported missing; bit 3 belongs to an optional key and plays no part.
template <size_t N>
bool requireAll(JsonDecoder &d, const JsonPath &at, unsigned seen, const std::array<std::string_view, N> &keys)
{
    for (size_t i = 0; i < N; ++i) {
        // The first gap in table order is the one reported, wherever the other keys stood in the
        // document.
        if (!(seen & (1u << i)))
            return d.missing(at, keys[i]);
    }
    return true;
}

// Decodes every element of an array with `decodeOne(value, path, out)`.
template <typename T, typename F>
bool decodeList(JsonDecoder &d, element value, const JsonPath &at, QList<T> *out, F decodeOne)
{
    simdjson::dom::array array;
    if (!d.array(value, at, &array))
        return false;
    // The list is replaced, not extended. When a later element fails, the elements before it stay
    // in `out`, so a caller has to drop the result on false.
    out->clear();
    out->reserve(qsizetype(array.size()));
    // Counts from 0 and goes into the path of each element, so that an error can point at the
    // entry that caused it.
    std::int64_t position = 0;
    for (element entry : array) {
        T item;
        if (!decodeOne(entry, at.element(position), &item))
            return false;
        out->append(std::move(item));
        ++position;
    }
    return true;
}

// All seven keys are required, in any order. The number given to once() is the key's position in
// `keys`; a new required key needs an entry there and the same number in its branch, or requireAll
// would test the wrong bit.
bool decodeSound(JsonDecoder &d, element value, const JsonPath &at, Sound *out)
{
    static constexpr std::array<std::string_view, 7> keys{"id", "name", "path", "source", "category", "tags",
                                                          "alternates"};
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    unsigned seen = 0;
    bool checked = false;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const JsonPath here = at.child(key);
        bool ok = true;
        if (key == "id") {
            // The && matters: when once() returns false the value is not decoded, so the field
            // keeps what it had. The same pattern is used for the fixed keys of the other objects.
            ok = d.once(&seen, 0, at, key) && d.string(field.value, here, &out->id);
        } else if (key == "name") {
            ok = d.once(&seen, 1, at, key) && d.string(field.value, here, &out->name);
        } else if (key == "path") {
            ok = d.once(&seen, 2, at, key) && d.string(field.value, here, &out->path);
        } else if (key == "source") {
            ok = d.once(&seen, 3, at, key) && d.sharedString(field.value, here, &out->source);
        } else if (key == "category") {
            ok = d.once(&seen, 4, at, key) && d.sharedString(field.value, here, &out->category);
        } else if (key == "tags") {
            ok = d.once(&seen, 5, at, key) && d.stringList(field.value, here, &out->tags);
        } else if (key == "alternates") {
            ok = d.once(&seen, 6, at, key) && d.stringList(field.value, here, &out->alternates);
        } else {
            // A key that matches no branch goes to ignored(), which can still fail the document.
            // `checked` lives as long as this one object and is handed to each such call.
            ok = d.ignored(object, at, field.value, key, &checked);
        }
        if (!ok)
            return false;
    }
    return requireAll(d, at, seen, keys);
}

// Both keys are required; `terms` is a single string here, not a list.
bool decodeCategory(JsonDecoder &d, element value, const JsonPath &at, Category *out)
{
    static constexpr std::array<std::string_view, 2> keys{"name", "terms"};
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    unsigned seen = 0;
    bool checked = false;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const JsonPath here = at.child(key);
        bool ok = true;
        if (key == "name") {
            ok = d.once(&seen, 0, at, key) && d.string(field.value, here, &out->name);
        } else if (key == "terms") {
            ok = d.once(&seen, 1, at, key) && d.string(field.value, here, &out->terms);
        } else {
            ok = d.ignored(object, at, field.value, key, &checked);
        }
        if (!ok)
            return false;
    }
    return requireAll(d, at, seen, keys);
}

// All four keys are required, so settings without rules still need an empty `rules` array.
bool decodeSettings(JsonDecoder &d, element value, const JsonPath &at, AudioSettings *out)
{
    static constexpr std::array<std::string_view, 4> keys{"folders", "watchDownloads", "rules", "revision"};
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    unsigned seen = 0;
    bool checked = false;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const JsonPath here = at.child(key);
        bool ok = true;
        if (key == "folders") {
            ok = d.once(&seen, 0, at, key) && d.stringList(field.value, here, &out->folders);
        } else if (key == "watchDownloads") {
            ok = d.once(&seen, 1, at, key) && d.boolean(field.value, here, &out->watchDownloads);
        } else if (key == "rules") {
            // Rules go through the same decodeRule that is exported in the header, so a rule is
            // read by the same code in both uses. The lambda only reorders the arguments to the
            // (value, path, out) form that decodeList calls.
            ok = d.once(&seen, 2, at, key)
                && decodeList(d, field.value, here, &out->rules,
                              [&d](element v, const JsonPath &p, ScanRule *r) { return decodeRule(d, v, p, r); });
        } else if (key == "revision") {
            ok = d.once(&seen, 3, at, key) && d.integer(field.value, here, &out->revision);
        } else {
            ok = d.ignored(object, at, field.value, key, &checked);
        }
        if (!ok)
            return false;
    }
    return requireAll(d, at, seen, keys);
}

// Three keys are required. `created` is left out of `keys` and uses bit 3, the first one past the
// table, so a repeat can still be noticed while its absence passes requireAll. This matches
// encodeRecord, which leaves the key out when there is no value.
bool decodeStamp(JsonDecoder &d, element value, const JsonPath &at, FileStamp *out)
{
    static constexpr std::array<std::string_view, 3> keys{"size", "modified", "tags"};
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    unsigned seen = 0;
    bool checked = false;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const JsonPath here = at.child(key);
        bool ok = true;
        if (key == "size") {
            ok = d.once(&seen, 0, at, key) && d.integer(field.value, here, &out->size);
        } else if (key == "modified") {
            ok = d.once(&seen, 1, at, key) && d.number(field.value, here, &out->modified);
        } else if (key == "tags") {
            ok = d.once(&seen, 2, at, key) && d.stringList(field.value, here, &out->tags);
        } else if (key == "created") {
            ok = d.once(&seen, 3, at, key) && d.optionalNumber(field.value, here, &out->created);
        } else {
            ok = d.ignored(object, at, field.value, key, &checked);
        }
        if (!ok)
            return false;
    }
    return requireAll(d, at, seen, keys);
}

// Only `stamp` and `revision` are required; the other four keys use bits 2 to 5, beyond what
// requireAll tests. Each of those fills an optional field, which stays unset when its key is
// absent.
bool decodeRecord(JsonDecoder &d, element value, const JsonPath &at, ScanRecord *out)
{
    static constexpr std::array<std::string_view, 2> keys{"stamp", "revision"};
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    unsigned seen = 0;
    bool checked = false;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const JsonPath here = at.child(key);
        bool ok = true;
        if (key == "stamp") {
            ok = d.once(&seen, 0, at, key) && decodeStamp(d, field.value, here, &out->stamp);
        } else if (key == "revision") {
            ok = d.once(&seen, 1, at, key) && d.integer(field.value, here, &out->revision);
        } else if (key == "digest") {
            ok = d.once(&seen, 2, at, key) && d.optionalString(field.value, here, &out->digest);
        } else if (key == "error") {
            ok = d.once(&seen, 3, at, key) && d.optionalString(field.value, here, &out->error);
        } else if (key == "baseCategory") {
            // Written out by hand because sharedString fills a plain QString while the field is an
            // optional one. A null clears the field, any other value has to decode as a string.
            if (!d.once(&seen, 4, at, key)) {
                ok = false;
            } else if (field.value.is_null()) {
                out->baseCategory.reset();
            } else {
                QString category;
                ok = d.sharedString(field.value, here, &category);
                // This assignment also runs when sharedString failed, but `ok` is then false and
                // the function returns before the record is used.
                out->baseCategory = std::move(category);
            }
        } else if (key == "derivedTags") {
            ok = d.once(&seen, 5, at, key) && d.optionalStringList(field.value, here, &out->derivedTags);
        } else {
            ok = d.ignored(object, at, field.value, key, &checked);
        }
        if (!ok)
            return false;
    }
    return requireAll(d, at, seen, keys);
}

// All three keys are required, so a line with nothing to remark still carries `note` as a string.
bool decodeLine(JsonDecoder &d, element value, const JsonPath &at, ScanLine *out)
{
    static constexpr std::array<std::string_view, 3> keys{"path", "result", "note"};
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    unsigned seen = 0;
    bool checked = false;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const JsonPath here = at.child(key);
        bool ok = true;
        if (key == "path") {
            ok = d.once(&seen, 0, at, key) && d.string(field.value, here, &out->path);
        } else if (key == "result") {
            ok = d.once(&seen, 1, at, key) && d.sharedString(field.value, here, &out->result);
        } else if (key == "note") {
            ok = d.once(&seen, 2, at, key) && d.string(field.value, here, &out->note);
        } else {
            ok = d.ignored(object, at, field.value, key, &checked);
        }
        if (!ok)
            return false;
    }
    return requireAll(d, at, seen, keys);
}

// The keys are data here, not fixed names, so there is no bit mask and no required key: an empty
// object gives an empty map.
bool decodeCounts(JsonDecoder &d, element value, const JsonPath &at, QMap<QString, std::int64_t> *out)
{
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    out->clear();
    for (const auto field : object) {
        std::int64_t count = 0;
        if (!d.integer(field.value, at.child(field.key), &count))
            return false;
        // A repeated key is found by size. QMap::insert overwrites an existing entry, so the size
        // stays the same only when the key was already there. Two entries {"a": 1, "a": 2} go from
        // size 0 to 1 and then stay at 1, which is reported as a repeat.
        const qsizetype before = out->size();
        out->insert(JsonDecoder::text(field.key), count);
        if (out->size() == before)
            return d.repeated(at, field.key);
    }
    return true;
}

// Reads one scan report. Bits 0 to 2 are the leading fields, 3 to 10 the eight counters, 11 and 12
// the category counts and the detail lines. The order of `keys` fixes all of these numbers, so
// moving an entry means changing the branches as well.
bool decodeReport(JsonDecoder &d, element value, const JsonPath &at, ScanReport *out)
{
    static constexpr std::array<std::string_view, 14> keys{
        "started", "trigger",   "folders",  "scanned", "added",      "updated", "duplicates",
        "unchanged", "deferred", "failures", "omitted", "byCategory", "details", "finished"};
    // "finished" is optional: its bit is set up front, and bit 14 tells whether it was met.
    static constexpr std::array<std::int64_t ScanReport::*, 8> counters{
        &ScanReport::scanned,  &ScanReport::added,    &ScanReport::updated,  &ScanReport::duplicates,
        &ScanReport::unchanged, &ScanReport::deferred, &ScanReport::failures, &ScanReport::omitted};
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    // Starts at 1 << 13, so requireAll is content with keys[13] whether or not it was met. A full
    // report without `finished` ends with bits 0 to 13 set; with it, bit 14 is set too and is not
    // tested.
    unsigned seen = 1u << 13;
    bool checked = false;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const JsonPath here = at.child(key);
        bool ok = true;
        if (key == "started") {
            ok = d.once(&seen, 0, at, key) && d.number(field.value, here, &out->started);
        } else if (key == "trigger") {
            ok = d.once(&seen, 1, at, key) && d.sharedString(field.value, here, &out->trigger);
        } else if (key == "folders") {
            ok = d.once(&seen, 2, at, key) && d.stringList(field.value, here, &out->folders);
        } else if (key == "byCategory") {
            ok = d.once(&seen, 11, at, key) && decodeCounts(d, field.value, here, &out->byCategory);
        } else if (key == "details") {
            ok = d.once(&seen, 12, at, key)
                && decodeList(d, field.value, here, &out->details,
                              [&d](element v, const JsonPath &p, ScanLine *l) { return decodeLine(d, v, p, l); });
        } else if (key == "finished") {
            ok = d.once(&seen, 14, at, key) && d.optionalNumber(field.value, here, &out->finished);
        } else {
            // Searches only keys[3] to keys[10], the stretch that lines up with `counters`. The
            // two tables must keep the same order, or a count would land in another field without
            // any error.
            const auto counter = std::find(keys.begin() + 3, keys.begin() + 3 + counters.size(), key);
            if (counter == keys.begin() + 3 + counters.size()) {
                ok = d.ignored(object, at, field.value, key, &checked);
            } else {
                // One index serves twice: as the bit number and, less 3, as the place in
                // `counters`. For "updated", i is 5, so bit 5 is marked and counters[2], which is
                // &ScanReport::updated, receives the value.
                const auto i = unsigned(counter - keys.begin());
                ok = d.once(&seen, i, at, key) && d.integer(field.value, here, &(out->*counters[i - 3]));
            }
        }
        if (!ok)
            return false;
    }
    return requireAll(d, at, seen, keys);
}

// Fills the hash from an object whose keys are free text and whose values are records. It may run
// on a second thread, so it must touch nothing but its own decoder, the parsed document and `out`.
bool decodeRecords(JsonDecoder &d, element value, const JsonPath &at, QHash<QString, ScanRecord> *out)
{
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    out->clear();
    out->reserve(qsizetype(object.size()));
    for (const auto field : object) {
        ScanRecord record;
        if (!decodeRecord(d, field.value, at.child(field.key), &record))
            return false;
        // As in decodeCounts, a size that does not grow after insert means the key was already
        // present. The earlier record has been overwritten by then, but the whole decode fails.
        const qsizetype before = out->size();
        out->insert(JsonDecoder::text(field.key), std::move(record));
        if (out->size() == before)
            return d.repeated(at, field.key);
    }
    return true;
}

// Works in two passes: the first only notes where the four members are, the second decodes them.
// This lets the records be decoded beside the rest, whatever the order of keys in the document.
// `recordsError` is written only when the records alone failed; for every other failure the
// message is in `d`.
bool decodeStateRoot(JsonDecoder &d, element value, AudioState *out, QString *recordsError)
{
    static constexpr std::array<std::string_view, 4> keys{"settings", "items", "records", "recentReports"};
    const JsonPath root;
    simdjson::dom::object object;
    if (!d.object(value, root, &object))
        return false;
    // Elements are light handles into the parsed document, so keeping them costs little, but the
    // reader that owns the document must outlive this call. Slot i belongs to keys[i].
    std::array<element, 4> members;
    unsigned seen = 0;
    bool checked = false;
    for (const auto field : object) {
        const auto known = std::find(keys.begin(), keys.end(), field.key);
        if (known == keys.end()) {
            if (!d.ignored(object, root, field.value, field.key, &checked))
                return false;
            continue;
        }
        const auto i = unsigned(known - keys.begin());
        if (!d.once(&seen, i, root, field.key))
            return false;
        members[i] = field.value;
    }
    // Must come before the second pass: a slot whose key was absent still holds a default element,
    // which refers to no value.
    if (!requireAll(d, root, seen, keys))
        return false;

    // The records are as large as the items: on a big library they are decoded on a second
    // thread, with their own decoder, while this one does the rest. The document is read-only now.
    JsonDecoder recordsDecoder;
    // Written by whichever thread runs the lambda and read only after the join, so it needs no
    // atomic. The lambda captures locals by reference, which is another reason why the thread must
    // end before this function returns.
    bool recordsDecoded = false;
    const auto decodeRecordsMember = [&] {
        recordsDecoded = decodeRecords(recordsDecoder, members[2], root.child(keys[2]), &out->records);
    };
    std::thread worker;
    simdjson::dom::object records;
    // With exactly 2000 records all the work stays on this thread; 2001 start the worker. If
    // `records` is not an object, `large` is false and decodeRecords then reports the wrong type
    // in the ordinary way.
    const bool large = members[2].get_object().get(records) == simdjson::SUCCESS && records.size() > 2000;
    if (large)
        worker = std::thread(decodeRecordsMember);

    // While the worker fills out->records, this thread writes only settings, items and
    // recentReports. The two never share a member, so no lock is needed. The && chain stops at the
    // first failure and leaves the later members undecoded.
    bool ok = decodeSettings(d, members[0], root.child(keys[0]), &out->settings)
        && decodeList(d, members[1], root.child(keys[1]), &out->items,
                      [&d](element v, const JsonPath &p, Sound *s) { return decodeSound(d, v, p, s); })
        && decodeList(d, members[3], root.child(keys[3]), &out->recentReports,
                      [&d](element v, const JsonPath &p, ScanReport *r) { return decodeReport(d, v, p, r); });
    // The join comes before any return, also when `ok` is already false: destroying a std::thread
    // that is still joinable ends the program.
    if (large)
        worker.join();
    else
        decodeRecordsMember();
    // Checked before the records, so when both sides fail the message from `d` wins and
    // `recordsError` stays empty. The reported error therefore does not depend on which thread
    // finished first.
    if (!ok)
        return false;
    if (!recordsDecoded) {
        *recordsError = recordsDecoder.error();
        return false;
    }
    return true;
}

// Unlike the state root, this decodes each member as it is met, in document order, so the first
// problem in the text is the one reported. Both keys are required, though either array may be
// empty.
bool decodeCatalogRoot(JsonDecoder &d, element value, Catalog *out)
{
    static constexpr std::array<std::string_view, 2> keys{"items", "categories"};
    const JsonPath root;
    simdjson::dom::object object;
    if (!d.object(value, root, &object))
        return false;
    unsigned seen = 0;
    bool checked = false;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const JsonPath here = root.child(key);
        bool ok = true;
        if (key == "items") {
            ok = d.once(&seen, 0, root, key)
                && decodeList(d, field.value, here, &out->items,
                              [&d](element v, const JsonPath &p, Sound *s) { return decodeSound(d, v, p, s); });
        } else if (key == "categories") {
            ok = d.once(&seen, 1, root, key)
                && decodeList(d, field.value, here, &out->categories,
                              [&d](element v, const JsonPath &p, Category *c) { return decodeCategory(d, v, p, c); });
        } else {
            ok = d.ignored(object, root, field.value, key, &checked);
        }
        if (!ok)
            return false;
    }
    return requireAll(d, root, seen, keys);
}

// ---- Writing ----

void encodeSound(JsonWriter &w, const Sound &sound)
{
    w.beginObject();
    w.key("id");
    w.value(sound.id);
    w.key("name");
    w.value(sound.name);
    w.key("path");
    w.value(sound.path);
    w.key("source");
    w.value(sound.source);
    w.key("category");
    w.value(sound.category);
    w.key("tags");
    w.value(sound.tags);
    w.key("alternates");
    w.value(sound.alternates);
    w.endObject();
}

// Writes the stamp inline as a nested object. Optional fields without a value are left out rather
// than written as null, and they are the same keys that decodeRecord and decodeStamp do not
// require.
void encodeRecord(JsonWriter &w, const ScanRecord &record)
{
    w.beginObject();
    w.key("stamp");
    w.beginObject();
    w.key("size");
    w.value(record.stamp.size);
    w.key("modified");
    w.value(record.stamp.modified);
    if (record.stamp.created) {
        w.key("created");
        w.value(*record.stamp.created);
    }
    w.key("tags");
    w.value(record.stamp.tags);
    w.endObject();
    if (record.digest) {
        w.key("digest");
        w.value(*record.digest);
    }
    w.key("revision");
    w.value(record.revision);
    if (record.error) {
        w.key("error");
        w.value(*record.error);
    }
    if (record.baseCategory) {
        w.key("baseCategory");
        w.value(*record.baseCategory);
    }
    if (record.derivedTags) {
        w.key("derivedTags");
        w.value(*record.derivedTags);
    }
    w.endObject();
}

// Writes each counter by name, while decodeReport finds them through a table. A new counter has to
// be added here and in both tables there, or a written report could not be read back in full.
void encodeReport(JsonWriter &w, const ScanReport &report)
{
    w.beginObject();
    w.key("started");
    w.value(report.started);
    if (report.finished) {
        w.key("finished");
        w.value(*report.finished);
    }
    w.key("trigger");
    w.value(report.trigger);
    w.key("folders");
    w.value(report.folders);
    w.key("scanned");
    w.value(report.scanned);
    w.key("added");
    w.value(report.added);
    w.key("updated");
    w.value(report.updated);
    w.key("duplicates");
    w.value(report.duplicates);
    w.key("unchanged");
    w.value(report.unchanged);
    w.key("deferred");
    w.value(report.deferred);
    w.key("failures");
    w.value(report.failures);
    w.key("byCategory");
    w.beginObject();
    // QMap iterates in ascending key order, so equal counts give the same text each time.
    for (auto it = report.byCategory.cbegin(); it != report.byCategory.cend(); ++it) {
        w.key(it.key());
        w.value(it.value());
    }
    w.endObject();
    w.key("details");
    w.beginArray();
    for (const ScanLine &line : report.details) {
        w.beginObject();
        w.key("path");
        w.value(line.path);
        w.key("result");
        w.value(line.result);
        w.key("note");
        w.value(line.note);
        w.endObject();
    }
    w.endArray();
    w.key("omitted");
    w.value(report.omitted);
    w.endObject();
}

// Returning QJsonValue lets the result go straight into QJsonObject::insert.
QJsonValue listToJson(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace

// Only `category` is required. The other seven keys use bits 1 to 7, which requireAll does not
// test because the table has one entry, so {"category": "x"} is a complete rule.
bool decodeRule(JsonDecoder &d, const element &value, const JsonPath &at, ScanRule *out)
{
    static constexpr std::array<std::string_view, 1> keys{"category"};
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    unsigned seen = 0;
    bool checked = false;
    for (const auto field : object) {
        const std::string_view key = field.key;
        const JsonPath here = at.child(key);
        bool ok = true;
        if (key == "category") {
            ok = d.once(&seen, 0, at, key) && d.string(field.value, here, &out->category);
        } else if (key == "label") {
            ok = d.once(&seen, 1, at, key) && d.optionalString(field.value, here, &out->label);
        } else if (key == "extensions") {
            ok = d.once(&seen, 2, at, key) && d.optionalStringList(field.value, here, &out->extensions);
        } else if (key == "nameContains") {
            ok = d.once(&seen, 3, at, key) && d.optionalStringList(field.value, here, &out->nameContains);
        } else if (key == "metadataContains") {
            ok = d.once(&seen, 4, at, key) && d.optionalStringList(field.value, here, &out->metadataContains);
        } else if (key == "finderTags") {
            ok = d.once(&seen, 5, at, key) && d.optionalStringList(field.value, here, &out->finderTags);
        } else if (key == "existingCategories") {
            ok = d.once(&seen, 6, at, key) && d.optionalStringList(field.value, here, &out->existingCategories);
        } else if (key == "addTags") {
            ok = d.once(&seen, 7, at, key) && d.optionalStringList(field.value, here, &out->addTags);
        } else {
            ok = d.ignored(object, at, field.value, key, &checked);
        }
        if (!ok)
            return false;
    }
    return requireAll(d, at, seen, keys);
}

// A list that is set but empty is still written, as an empty array; only an unset one is skipped.
// That keeps "no condition given" apart from "an empty list given" when the rule is read back.
void encodeRule(JsonWriter &w, const ScanRule &rule)
{
    const auto list = [&w](std::string_view key, const std::optional<QStringList> &value) {
        if (value) {
            w.key(key);
            w.value(*value);
        }
    };
    w.beginObject();
    if (rule.label) {
        w.key("label");
        w.value(*rule.label);
    }
    w.key("category");
    w.value(rule.category);
    list("extensions", rule.extensions);
    list("nameContains", rule.nameContains);
    list("metadataContains", rule.metadataContains);
    list("finderTags", rule.finderTags);
    list("existingCategories", rule.existingCategories);
    list("addTags", rule.addTags);
    w.endObject();
}

// Builds the same keys as encodeRule, but as a Qt object instead of text. QJsonObject keeps its
// keys sorted, so the order of the inserts has no effect. A new rule field has to be added here,
// in encodeRule and in decodeRule.
QJsonObject ruleToJson(const ScanRule &rule)
{
    QJsonObject object;
    const auto list = [&object](const char *key, const std::optional<QStringList> &value) {
        if (value)
            object.insert(QLatin1String(key), listToJson(*value));
    };
    if (rule.label)
        object.insert(QLatin1String("label"), *rule.label);
    object.insert(QLatin1String("category"), rule.category);
    list("extensions", rule.extensions);
    list("nameContains", rule.nameContains);
    list("metadataContains", rule.metadataContains);
    list("finderTags", rule.finderTags);
    list("existingCategories", rule.existingCategories);
    list("addTags", rule.addTags);
    return object;
}

// Mirrors encodeSound key for key; the two must change together.
QJsonObject soundToJson(const Sound &sound)
{
    QJsonObject object;
    object.insert(QLatin1String("id"), sound.id);
    object.insert(QLatin1String("name"), sound.name);
    object.insert(QLatin1String("path"), sound.path);
    object.insert(QLatin1String("source"), sound.source);
    object.insert(QLatin1String("category"), sound.category);
    object.insert(QLatin1String("tags"), listToJson(sound.tags));
    object.insert(QLatin1String("alternates"), listToJson(sound.alternates));
    return object;
}

// The reader owns the parsed tree that the elements point into, so it stays alive until decoding
// is done. A failure returns nullopt and drops the half-filled catalog, so callers never see a
// partial one.
std::optional<Catalog> decodeCatalog(const QByteArray &json, QString *error)
{
    JsonReader reader;
    if (!reader.parse(json, error))
        return std::nullopt;
    JsonDecoder decoder;
    Catalog catalog;
    if (!decodeCatalogRoot(decoder, reader.root(), &catalog)) {
        if (error)
            *error = decoder.error();
        return std::nullopt;
    }
    return catalog;
}

std::optional<Catalog> loadCatalog(const QString &path, QString *error)
{
    QByteArray bytes;
    int errorNumber = 0;
    if (!JsonReader::readFile(path, &bytes, &errorNumber)) {
        // Only a read failure is described by the system's error text; parse and decode failures
        // get their message inside decodeCatalog.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errorNumber));
        return std::nullopt;
    }
    std::optional<Catalog> catalog = decodeCatalog(bytes, error);
    if (!catalog)
        return std::nullopt;
    // Made absolute first, so the resolved paths stay valid if the working directory changes
    // later.
    const QDir folder = QFileInfo(path).absoluteDir();
    const auto resolve = [&folder](QString &file) {
        // An empty path counts as relative, and joining it would give the folder itself, so it is
        // left empty. Absolute paths are kept exactly as written. For a catalog in /data,
        // "a/../b.wav" becomes "/data/b.wav".
        if (!file.isEmpty() && QDir::isRelativePath(file))
            file = QDir::cleanPath(folder.filePath(file));
    };
    for (Sound &sound : catalog->items) {
        resolve(sound.path);
        for (QString &alternate : sound.alternates)
            resolve(alternate);
    }
    return catalog;
}

// Writes the four members that decodeStateRoot requires, each one even when it is empty, so the
// result can be read back.
QByteArray encodeState(const AudioState &state, QString *error)
{
    qsizetype lines = 0;
    for (const ScanReport &report : state.recentReports)
        lines += report.details.size();
    // A rough size estimate, so that a big library does not make the buffer grow again and again.
    // For 1000 items, 1000 records and 500 detail lines it is 400000 + 400000 + 100000 + 4096 =
    // 904096.
    JsonWriter w(qsizetype(state.items.size()) * 400 + qsizetype(state.records.size()) * 400 + lines * 200 + 4096);

    w.beginObject();
    w.key("settings");
    w.beginObject();
    w.key("folders");
    w.value(state.settings.folders);
    w.key("watchDownloads");
    w.value(state.settings.watchDownloads);
    w.key("rules");
    w.beginArray();
    for (const ScanRule &rule : state.settings.rules)
        encodeRule(w, rule);
    w.endArray();
    w.key("revision");
    w.value(state.settings.revision);
    w.endObject();

    w.key("items");
    w.beginArray();
    for (const Sound &sound : state.items)
        encodeSound(w, sound);
    w.endArray();

    w.key("records");
    w.beginObject();
    // QHash has no defined order, so the records can come out in a different sequence each time,
    // and two texts of the same state need not be equal byte for byte. Reading does not depend on
    // the order.
    for (auto it = state.records.cbegin(); it != state.records.cend(); ++it) {
        w.key(it.key());
        encodeRecord(w, it.value());
    }
    w.endObject();

    w.key("recentReports");
    w.beginArray();
    for (const ScanReport &report : state.recentReports)
        encodeReport(w, report);
    w.endArray();
    w.endObject();

    // Tested once at the end, which is why none of the calls above check for errors. JSON has no
    // form for infinity or NaN, so such a time cannot be written. The text built so far is then
    // thrown away and an empty array returned.
    if (w.failed()) {
        if (error)
            *error = QStringLiteral("音频库含有无法写入 JSON 的时间值。");
        return QByteArray();
    }
    return w.take();
}

std::optional<AudioState> decodeState(const QByteArray &json, QString *error)
{
    JsonReader reader;
    if (!reader.parse(json, error))
        return std::nullopt;
    JsonDecoder decoder;
    AudioState state;
    QString recordsError;
    if (!decodeStateRoot(decoder, reader.root(), &state, &recordsError)) {
        // Two decoders may hold a message. `recordsError` is filled only when everything else
        // decoded well, so an empty one means that the cause is in `decoder`.
        if (error)
            *error = recordsError.isEmpty() ? decoder.error() : recordsError;
        return std::nullopt;
    }
    return state;
}
