/*
 * Converts sounds and the catalog between JSON and their C++ types. Reading is driven by tables
 * that tie a key to the function that checks and stores one member, and tables nest through the
 * list readers. A failure travels up as false while the decoder keeps its error text.
 * loadCatalog() adds the file around this: it reads the bytes, has them decoded, and then makes
 * relative sound paths absolute. encodeSound() writes the same keys by hand, so a new field needs
 * a change there and in the table.
 */
#include "CatalogCoding.h"

#include "JsonFields.h"
#include "JsonReader.h"
#include "JsonWriter.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <limits>

using simdjson::dom::element;

namespace {

// Null stands for unknown, as an absent key does.
template <auto Read, typename T>
bool nullable(JsonDecoder &d, element value, const JsonPath &at, T *out)
{
    // Null succeeds without touching out, so the member keeps its default. std::invoke accepts
    // both kinds of reader used below: decoder member functions and free functions such as
    // seconds.
    return value.is_null() || std::invoke(Read, d, value, at, out);
}

// A length in seconds: a number, not below 0.
bool seconds(JsonDecoder &d, element value, const JsonPath &at, std::optional<double> *out)
{
    double number = 0;
    if (!d.number(value, at, &number))
        return false;
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with negative numbers. 0 is accepted.
    if (!(number >= 0))
        return d.wrongType(at, "不小于 0 的数", value);
    *out = number;
    return true;
}

// A rate, a channel count or a bit depth: a whole number that fits an int, not below 0.
bool count(JsonDecoder &d, element value, const JsonPath &at, int *out)
{
    // Read as 64 bits first, so 2147483648 is seen as too large and refused before the cast could
    // change its value.
    std::int64_t number = 0;
    if (!d.integer(value, at, &number))
        return false;
    if (number < 0 || number > std::numeric_limits<int>::max())
        return d.wrongType(at, "0 到 2147483647 之间的整数", value);
    *out = int(number);
    return true;
}

// A fact of the sound, read into its member of `facts`. Every fact is optional: libraries written
// before they were kept have none.
template <auto Member, auto Read>
bool readFact(JsonDecoder &d, element value, const JsonPath &at, Sound *out)
{
    // Member points into SoundFacts, so one template serves every fact.
    return nullable<Read>(d, value, at, &(out->facts.*Member));
}

template <auto Member, auto Read>
constexpr JsonField<Sound> factField(std::string_view key)
{
    // The false marks the key as optional.
    return {key, false, &readFact<Member, Read>};
}

// Formats, codecs and folders repeat across thousands of sounds: one string each per decoder.
constexpr std::array<JsonField<Sound>, 15> soundFields{
    requiredField<&Sound::id, &JsonDecoder::string>("id"),
    requiredField<&Sound::name, &JsonDecoder::string>("name"),
    requiredField<&Sound::path, &JsonDecoder::string>("path"),
    requiredField<&Sound::source, &JsonDecoder::sharedString>("source"),
    requiredField<&Sound::category, &JsonDecoder::sharedString>("category"),
    requiredField<&Sound::tags, &JsonDecoder::sharedStringList>("tags"),
    requiredField<&Sound::alternates, &JsonDecoder::stringList>("alternates"),
    factField<&SoundFacts::duration, seconds>("duration"),
    factField<&SoundFacts::format, &JsonDecoder::sharedString>("format"),
    factField<&SoundFacts::codec, &JsonDecoder::sharedString>("codec"),
    factField<&SoundFacts::sampleRate, count>("sampleRate"),
    factField<&SoundFacts::channels, count>("channels"),
    factField<&SoundFacts::bitDepth, count>("bitDepth"),
    factField<&SoundFacts::folder, &JsonDecoder::optionalSharedString>("folder"),
    factField<&SoundFacts::text, &JsonDecoder::string>("text"),
};

constexpr std::array<JsonField<Category>, 2> categoryFields{
    requiredField<&Category::name, &JsonDecoder::string>("name"),
    requiredField<&Category::terms, &JsonDecoder::string>("terms"),
};

// Gives the category table the function form that decodeList calls for each element.
bool decodeCategory(JsonDecoder &d, element value, const JsonPath &at, Category *out)
{
    return decodeFields(d, value, at, categoryFields, out);
}

// Each list names the function that decodes one element, which is how the sound and category
// tables are reached from the root.
constexpr std::array<JsonField<Catalog>, 2> catalogFields{
    requiredField<&Catalog::items, decodeList<decodeSound, Sound>>("items"),
    requiredField<&Catalog::categories, decodeList<decodeCategory, Category>>("categories"),
};

} // namespace

bool decodeSound(JsonDecoder &d, element value, const JsonPath &at, Sound *out)
{
    return decodeFields(d, value, at, soundFields, out);
}

// Writes one sound as an object. The first seven keys are written even when their values are
// empty, because the reader's table requires them; the facts after them may be missing.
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
    // Only what is known, in the order the reader's table expects.
    const SoundFacts &facts = sound.facts;
    // Tests whether a duration is known and not its size, so a known length of 0 seconds is
    // written.
    if (facts.duration) {
        w.key("duration");
        w.value(*facts.duration);
    }
    // An empty string counts as unknown and its key is left out.
    const auto text = [&w](const char *key, const QString &value) {
        if (!value.isEmpty()) {
            w.key(std::string_view(key));
            w.value(value);
        }
    };
    // Here 0 stands for unknown: a bit depth of 0 writes no key, and 24 writes "bitDepth" with 24.
    const auto number = [&w](const char *key, int value) {
        if (value > 0) {
            w.key(std::string_view(key));
            w.value(value);
        }
    };
    text("format", facts.format);
    text("codec", facts.codec);
    number("sampleRate", facts.sampleRate);
    number("channels", facts.channels);
    number("bitDepth", facts.bitDepth);
    // Unlike the other texts, an empty folder is still written when it is set, which keeps it
    // apart from an unknown one.
    if (facts.folder) {
        w.key("folder");
        w.value(*facts.folder);
    }
    text("text", facts.text);
    w.endObject();
}

std::optional<Catalog> decodeCatalog(const QByteArray &json, QString *error)
{
    // The parsed elements refer to memory held by the reader, so it must live until decoding is
    // done.
    JsonReader reader;
    if (!reader.parse(json, error))
        return std::nullopt;
    JsonDecoder decoder;
    Catalog catalog;
    // A failure may leave the catalog partly filled; it is dropped and only the error goes out.
    if (!decodeFields(decoder, reader.root(), JsonPath{}, catalogFields, &catalog)) {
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
        // The caller may pass no error string, so it is tested before writing.
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errorNumber));
        return std::nullopt;
    }
    std::optional<Catalog> catalog = decodeCatalog(bytes, error);
    if (!catalog)
        return std::nullopt;
    // Relative paths count from the catalog's own folder and not from the working directory, so
    // the result does not depend on where the program was started.
    const QDir folder = QFileInfo(path).absoluteDir();
    const auto resolve = [&folder](QString &file) {
        // An empty path also counts as relative and would turn into the folder itself, so it stays
        // empty. Absolute paths are left as they are. With the catalog in /data, "a/../b.wav"
        // becomes "/data/b.wav".
        if (!file.isEmpty() && QDir::isRelativePath(file))
            file = QDir::cleanPath(folder.filePath(file));
    };
    // Taken by reference, so the paths change inside the catalog that is returned. Alternates
    // follow the same rule as the main path.
    for (Sound &sound : catalog->items) {
        resolve(sound.path);
        for (QString &alternate : sound.alternates)
            resolve(alternate);
    }
    return catalog;
}
