#pragma once

#include "Catalog.h"

#include <QByteArray>
#include <QString>
#include <optional>

class JsonDecoder;
class JsonWriter;
struct JsonPath;
namespace simdjson::dom {
class element;
}

// The JSON form of the catalog, and of the sound object that catalog.json and library.json share.
// Decoding is strict: a required key missing, null or of another type fails the whole document,
// with a message naming the key. Unknown keys are ignored; a key repeated anywhere fails.

std::optional<Catalog> decodeCatalog(const QByteArray &json, QString *error);
// Reads and decodes catalog.json; relative paths in it are taken relative to the file's folder.
std::optional<Catalog> loadCatalog(const QString &path, QString *error);

// One sound object: every key is required and every key is written.
bool decodeSound(JsonDecoder &decoder, simdjson::dom::element value, const JsonPath &at, Sound *out);
void encodeSound(JsonWriter &writer, const Sound &sound);
