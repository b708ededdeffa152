/*
 * Reads and writes the saved library as JSON: settings, items, scan records and recent reports.
 * Reading is driven by tables that tie a key to a member and its decoding function, and
 * `decodeFields` applies a table to an object. Large input is first tried in pieces, from memory
 * or directly from the file; if that yields no state, the whole text is parsed, and this second
 * way supplies the error. Writing goes member by member into a `JsonWriter`. The encoders and the
 * tables have to agree on keys: a required key that an encoder stopped writing would make the next
 * saved text unreadable.
 */
#include "StateCoding.h"

#include "JsonFields.h"
#include "JsonReader.h"
#include "JsonWriter.h"
#include "RuleCoding.h"
#include "StateDecoding.h"
#include "StatePieces.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using simdjson::dom::element;

namespace {

// ---- Reading ----

constexpr std::array<JsonField<AudioSettings>, 4> settingsFields{
    requiredField<&AudioSettings::folders, &JsonDecoder::stringList>("folders"),
    requiredField<&AudioSettings::watchDownloads, &JsonDecoder::boolean>("watchDownloads"),
    requiredField<&AudioSettings::rules, decodeList<decodeRule, ScanRule>>("rules"),
    requiredField<&AudioSettings::revision, &JsonDecoder::integer>("revision"),
};

// Only `created` may be missing, matching `encodeRecord`, which writes it just when it is known.
constexpr std::array<JsonField<FileStamp>, 4> stampFields{
    requiredField<&FileStamp::size, &JsonDecoder::integer>("size"),
    requiredField<&FileStamp::modified, &JsonDecoder::number>("modified"),
    optionalField<&FileStamp::created, &JsonDecoder::optionalNumber>("created"),
    requiredField<&FileStamp::tags, &JsonDecoder::sharedStringList>("tags"),
};

// Gives the stamp table the signature of a decoding function, so that `recordFields` can name it
// for its nested object.
bool decodeStamp(JsonDecoder &d, element value, const JsonPath &at, FileStamp *out)
{
    return decodeFields(d, value, at, stampFields, out);
}

// The optional keys here are the ones `encodeRecord` leaves out when unset; making another one
// required would reject records already saved without it.
constexpr std::array<JsonField<ScanRecord>, 6> recordFields{
    requiredField<&ScanRecord::stamp, decodeStamp>("stamp"),
    optionalField<&ScanRecord::digest, &JsonDecoder::optionalString>("digest"),
    requiredField<&ScanRecord::revision, &JsonDecoder::integer>("revision"),
    optionalField<&ScanRecord::error, &JsonDecoder::optionalString>("error"),
    optionalField<&ScanRecord::baseCategory, &JsonDecoder::optionalSharedString>("baseCategory"),
    optionalField<&ScanRecord::derivedTags, &JsonDecoder::optionalSharedStringList>("derivedTags"),
};

// The stored text becomes its outcome here; a text of no known outcome is kept as it was.
bool decodeOutcome(JsonDecoder &d, element value, const JsonPath &at, ScanOutcome *out)
{
    QString text;
    if (!d.sharedString(value, at, &text))
        return false;
    *out = ScanOutcome(text);
    return true;
}

// All three keys are required, so a line without a note still carries an empty text under "note".
constexpr std::array<JsonField<ScanLine>, 3> lineFields{
    requiredField<&ScanLine::path, &JsonDecoder::string>("path"),
    requiredField<&ScanLine::result, decodeOutcome>("result"),
    requiredField<&ScanLine::note, &JsonDecoder::string>("note"),
};

bool decodeLine(JsonDecoder &d, element value, const JsonPath &at, ScanLine *out)
{
    return decodeFields(d, value, at, lineFields, out);
}

// An object of category name -> count, each name at most once.
bool decodeCounts(JsonDecoder &d, element value, const JsonPath &at, QMap<QString, std::int64_t> *out)
{
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    // Entries left from earlier would be mistaken for repeated names by the size test below.
    out->clear();
    for (const auto field : object) {
        std::int64_t count = 0;
        if (!d.integer(field.value, at.child(field.key), &count))
            return false;
        // Inserting under a name already present replaces its count and leaves the size alone, so
        // an unchanged size reveals a repeat. For {"A": 1, "A": 2} the size is 1 before and after
        // the second insert.
        const qsizetype before = out->size();
        out->insert(JsonDecoder::text(field.key), count);
        if (out->size() == before)
            return d.repeated(at, field.key);
    }
    return true;
}

// Missing keys are reported in this order.
constexpr std::array<JsonField<ScanReport>, 14> reportFields{
    requiredField<&ScanReport::started, &JsonDecoder::number>("started"),
    requiredField<&ScanReport::trigger, &JsonDecoder::sharedString>("trigger"),
    requiredField<&ScanReport::folders, &JsonDecoder::stringList>("folders"),
    requiredField<&ScanReport::scanned, &JsonDecoder::integer>("scanned"),
    requiredField<&ScanReport::added, &JsonDecoder::integer>("added"),
    requiredField<&ScanReport::updated, &JsonDecoder::integer>("updated"),
    requiredField<&ScanReport::duplicates, &JsonDecoder::integer>("duplicates"),
    requiredField<&ScanReport::unchanged, &JsonDecoder::integer>("unchanged"),
    requiredField<&ScanReport::deferred, &JsonDecoder::integer>("deferred"),
    requiredField<&ScanReport::failures, &JsonDecoder::integer>("failures"),
    requiredField<&ScanReport::omitted, &JsonDecoder::integer>("omitted"),
    requiredField<&ScanReport::byCategory, decodeCounts>("byCategory"),
    requiredField<&ScanReport::details, decodeList<decodeLine, ScanLine>>("details"),
    optionalField<&ScanReport::finished, &JsonDecoder::optionalNumber>("finished"),
};

bool decodeReport(JsonDecoder &d, element value, const JsonPath &at, ScanReport *out)
{
    return decodeFields(d, value, at, reportFields, out);
}

// An object of file path -> record, each path at most once.
bool decodeRecords(JsonDecoder &d, element value, const JsonPath &at, QHash<QString, ScanRecord> *out)
{
    simdjson::dom::object object;
    if (!d.object(value, at, &object))
        return false;
    out->clear();
    // Reserving up front spares the table repeated rehashing while a large library's records come
    // in.
    out->reserve(qsizetype(object.size()));
    for (const auto field : object) {
        ScanRecord record;
        if (!decodeFields(d, field.value, at.child(field.key), recordFields, &record))
            return false;
        // The same size test as in `decodeCounts`. By the time a repeat is noticed the later
        // record has replaced the earlier one, so the table must not be used after a false result.
        const qsizetype before = out->size();
        out->insert(JsonDecoder::text(field.key), std::move(record));
        if (out->size() == before)
            return d.repeated(at, field.key);
    }
    return true;
}

} // namespace

bool decodeSettings(JsonDecoder &d, element value, const JsonPath &at, AudioSettings *out)
{
    return decodeFields(d, value, at, settingsFields, out);
}

// Decodes a single record. Whether its path occurs twice is not checked here, as that takes the
// table `decodeRecords` fills.
bool decodeRecord(JsonDecoder &d, element value, const JsonPath &at, ScanRecord *out)
{
    return decodeFields(d, value, at, recordFields, out);
}

bool decodeReports(JsonDecoder &d, element value, const JsonPath &at, QList<ScanReport> *out)
{
    return decodeList<decodeReport>(d, value, at, out);
}

namespace {

// The top level's members, checked for presence, repetition and unknown keys before any is decoded.
struct StateMembers {
    // These are views into the parsed document, not copies, and hold only as long as the reader
    // that owns it.
    element settings;
    element items;
    element records;
    element recentReports;
};

// Takes the place of a decoding function in `stateFields`: it stores the element undecoded and
// cannot fail, so a value of the wrong type is noticed only when the member itself is decoded.
bool keep(JsonDecoder &, element value, const JsonPath &, element *out)
{
    *out = value;
    return true;
}

constexpr std::array<JsonField<StateMembers>, 4> stateFields{
    requiredField<&StateMembers::settings, keep>("settings"),
    requiredField<&StateMembers::items, keep>("items"),
    requiredField<&StateMembers::records, keep>("records"),
    requiredField<&StateMembers::recentReports, keep>("recentReports"),
};

// On a false result `out` may be partly filled and is to be dropped. The message is in
// `recordsError` if the records alone failed, otherwise in `d`.
bool decodeStateRoot(JsonDecoder &d, element value, AudioState *out, QString *recordsError)
{
    const JsonPath root;
    StateMembers members;
    if (!decodeFields(d, value, root, stateFields, &members))
        return false;

    // The records are as large as the items: on a big library they are decoded on a second
    // thread, with their own decoder, while this one does the rest. The document is read-only now.
    JsonDecoder recordsDecoder;
    // While the worker runs, this flag, `recordsDecoder` and `out->records` belong to it; the
    // calling thread fills only the other members of `out` and must not read these before the
    // join.
    bool recordsDecoded = false;
    const auto decodeRecordsMember = [&] {
        recordsDecoded = decodeRecords(recordsDecoder, members.records, root.child("records"), &out->records);
    };
    std::thread worker;
    simdjson::dom::object records;
    // 2000 records are still decoded on this thread, 2001 on the second. If "records" is not an
    // object, `large` is false and `decodeRecords` reports the wrong type further down.
    const bool large = members.records.get_object().get(records) == simdjson::SUCCESS && records.size() > 2000;
    if (large)
        worker = std::thread(decodeRecordsMember);

    // The chain stops at the first failure, so `d` keeps the message of that member.
    bool ok = decodeSettings(d, members.settings, root.child("settings"), &out->settings)
        && decodeList<decodeSound>(d, members.items, root.child("items"), &out->items)
        && decodeReports(d, members.recentReports, root.child("recentReports"), &out->recentReports);
    // The join is needed even when `ok` is already false: destroying a joinable `std::thread`
    // terminates the program, and the worker still uses this function's locals.
    if (large)
        worker.join();
    else
        decodeRecordsMember();
    // Failures of the other members come first, whichever thread ended sooner, so the same text
    // gives the same message each time.
    if (!ok)
        return false;
    // The message is handed out here because `recordsDecoder` ends with this function.
    if (!recordsDecoded) {
        *recordsError = recordsDecoder.error();
        return false;
    }
    return true;
}

} // namespace

// ---- Writing ----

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
    // What counts is whether a member is set, not what it holds: an `error` with an empty text is
    // still written, while an unset one leaves no key.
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

// Apart from `finished`, every member is written even when zero or empty, since `reportFields`
// requires those keys.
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
    // A `QMap` is walked in key order, so the categories come out sorted by name.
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
        // The text is stored, not the kind's number: `Failed` goes out as "失败" and `decodeOutcome`
        // turns it back into the kind. Changing a word in the table would make lines saved earlier
        // read as `Other`.
        w.value(line.result.text());
        w.key("note");
        w.value(line.note);
        w.endObject();
    }
    w.endArray();
    w.key("omitted");
    w.value(report.omitted);
    w.endObject();
}

void encodeSettings(JsonWriter &w, const AudioSettings &settings)
{
    w.beginObject();
    w.key("folders");
    w.value(settings.folders);
    w.key("watchDownloads");
    w.value(settings.watchDownloads);
    w.key("rules");
    w.beginArray();
    for (const ScanRule &rule : settings.rules)
        encodeRule(w, rule);
    w.endArray();
    w.key("revision");
    w.value(settings.revision);
    w.endObject();
}

// Writes the whole state as one object. After a false result the writer's text is incomplete as a
// library and must not be saved.
bool encodeState(JsonWriter &w, const AudioState &state, const QString &journal)
{
    w.beginObject();
    w.key("settings");
    encodeSettings(w, state.settings);

    w.key("items");
    w.beginArray();
    for (const Sound &sound : state.items)
        encodeSound(w, sound);
    w.endArray();

    w.key("records");
    w.beginObject();
    // A `QHash` has no fixed order, so two equal states can give texts that differ in the order of
    // their records; comparing the bytes does not tell whether the states differ.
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
    // Last, so that an older reader, which ignores the key, and the reading in pieces, which finds
    // it at the very end, both read the rest as before.
    if (!journal.isEmpty()) {
        w.key("journal");
        w.value(journal);
    }
    w.endObject();
    return !w.failed();
}

// JSON has no number form for infinity or NaN, which a time held as a floating-point value can be.
QString unwritableTimeText()
{
    return QStringLiteral("音频库含有无法写入 JSON 的时间值。");
}

// Returns empty bytes on failure, which cannot be confused with success, as a written state has at
// least its braces. `error` may be null.
QByteArray encodeState(const AudioState &state, QString *error, const QString &journal)
{
    qsizetype lines = 0;
    for (const ScanReport &report : state.recentReports)
        lines += report.details.size();
    // A rough size for the writer: 400 for each item and record, 200 for each detail line and 4096
    // for the rest. With 1000 items, 1000 records and 50 lines that makes 814096.
    JsonWriter w(qsizetype(state.items.size()) * 400 + qsizetype(state.records.size()) * 400 + lines * 200 + 4096);
    if (!encodeState(w, state, journal)) {
        if (error)
            *error = unwritableTimeText();
        return QByteArray();
    }
    return w.take();
}

// The reader stays in scope until decoding ends because the elements refer to its document; the
// returned state is built from the decoded members.
std::optional<AudioState> decodeWholeState(const QByteArray &json, QString *error)
{
    JsonReader reader;
    if (!reader.parse(json, error))
        return std::nullopt;
    JsonDecoder decoder;
    AudioState state;
    QString recordsError;
    if (!decodeStateRoot(decoder, reader.root(), &state, &recordsError)) {
        // `recordsError` is filled only when everything but the records was decoded, in which case
        // `decoder` has no failure to tell of.
        if (error)
            *error = recordsError.isEmpty() ? decoder.error() : recordsError;
        return std::nullopt;
    }
    return state;
}

std::optional<AudioState> decodeState(const QByteArray &json, QString *error)
{
    // A large text in the layout this program writes is read piece by piece; anything else, or a
    // text that fails in any piece, is decoded whole, which also gives the exact message.
    if (StatePieces::suits(json.size())) {
        // A failure in the pieces is not reported, as `StatePieces::decode` is given no place for
        // a message; the text simply goes on to the decoding below.
        if (std::optional<AudioState> state = StatePieces::decode(StatePieces::Source::of(json)))
            return state;
    }
    return decodeWholeState(json, error);
}

namespace {
// The pieces of an open file, read where they lie.
std::optional<AudioState> decodeFileInPieces(int fd, qint64 size)
{
    // Fills the whole length or fails. `pread` may deliver less than was asked: with 100 bytes
    // wanted at offset 40 and 60 delivered, the next round asks for 40 at offset 100. It takes its
    // own offset and leaves the file position alone, so the pieces can be read in any order.
    const auto read = [fd](qint64 offset, char *to, qint64 length) {
        while (length > 0) {
            const ssize_t got = ::pread(fd, to, size_t(length), off_t(offset));
            // A signal cut the call short before it read anything; the same range is asked for
            // again.
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the file ends before the expected size, for instance because it shrank
            // after `fstat`. Without this test the loop would never finish.
            if (got <= 0)
                return false;
            to += got;
            offset += got;
            length -= got;
        }
        return true;
    };
    return StatePieces::decode(StatePieces::Source{size, read});
}
} // namespace

// `errorNumber` must not be null and starts at 0. If the file cannot be read, this function leaves
// `error` untouched; a text that was read but does not decode is described in `error`.
std::optional<AudioState> readState(const QString &path, QString *error, int *errorNumber)
{
    *errorNumber = 0;
    // `O_NONBLOCK` keeps the open from waiting for a writer if the path is a named pipe, which the
    // `S_ISREG` test then turns away. `O_CLOEXEC` keeps the descriptor from programs started
    // meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A failed open is not reported here: `readFile` below tries the path again and is the one
    // given `errorNumber`.
    if (fd >= 0) {
        struct stat info {};
        std::optional<AudioState> state;
        // Type and size are asked of the open descriptor rather than the path, so they describe
        // the very file the pieces are read from, even if the path is replaced in between.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && StatePieces::suits(info.st_size))
            state = decodeFileInPieces(fd, info.st_size);
        ::close(fd);
        if (state)
            return state;
    }
    // Small, unusual or failing in a piece: read and decoded whole, which also gives the exact
    // failure (reading it again costs nothing next to the failure).
    QByteArray bytes;
    if (!JsonReader::readFile(path, &bytes, errorNumber))
        return std::nullopt;
    return decodeWholeState(bytes, error);
}
