#include "CatalogCoding.h"

#include "JsonFields.h"
#include "JsonReader.h"
#include "JsonWriter.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

using simdjson::dom::element;

namespace {

constexpr std::array<JsonField<Sound>, 7> soundFields{
    requiredField<&Sound::id, &JsonDecoder::string>("id"),
    requiredField<&Sound::name, &JsonDecoder::string>("name"),
    requiredField<&Sound::path, &JsonDecoder::string>("path"),
    requiredField<&Sound::source, &JsonDecoder::sharedString>("source"),
    requiredField<&Sound::category, &JsonDecoder::sharedString>("category"),
    requiredField<&Sound::tags, &JsonDecoder::sharedStringList>("tags"),
    requiredField<&Sound::alternates, &JsonDecoder::stringList>("alternates"),
};

constexpr std::array<JsonField<Category>, 2> categoryFields{
    requiredField<&Category::name, &JsonDecoder::string>("name"),
    requiredField<&Category::terms, &JsonDecoder::string>("terms"),
};

bool decodeCategory(JsonDecoder &d, element value, const JsonPath &at, Category *out)
{
    return decodeFields(d, value, at, categoryFields, out);
}

constexpr std::array<JsonField<Catalog>, 2> catalogFields{
    requiredField<&Catalog::items, decodeList<decodeSound, Sound>>("items"),
    requiredField<&Catalog::categories, decodeList<decodeCategory, Category>>("categories"),
};

} // namespace

bool decodeSound(JsonDecoder &d, element value, const JsonPath &at, Sound *out)
{
    return decodeFields(d, value, at, soundFields, out);
}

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

std::optional<Catalog> decodeCatalog(const QByteArray &json, QString *error)
{
    JsonReader reader;
    if (!reader.parse(json, error))
        return std::nullopt;
    JsonDecoder decoder;
    Catalog catalog;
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
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errorNumber));
        return std::nullopt;
    }
    std::optional<Catalog> catalog = decodeCatalog(bytes, error);
    if (!catalog)
        return std::nullopt;
    const QDir folder = QFileInfo(path).absoluteDir();
    const auto resolve = [&folder](QString &file) {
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
