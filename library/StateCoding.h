#pragma once

#include "AudioState.h"
#include "Catalog.h"
#include "ScanRule.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class JsonDecoder;
class JsonWriter;
struct JsonPath;
namespace simdjson::dom {
class element;
}

// The JSON forms of the catalog and of library.json.
// Decoding is strict: a required key missing, null or of another type fails the whole document,
// with a message naming the key. Unknown keys are ignored.

std::optional<Catalog> decodeCatalog(const QByteArray &json, QString *error);
// Reads and decodes catalog.json; relative paths in it are taken relative to the file's folder.
std::optional<Catalog> loadCatalog(const QString &path, QString *error);

// The compact library.json text. Empty, with `error` set, only when a date is not a finite number.
QByteArray encodeState(const AudioState &state, QString *error = nullptr);
std::optional<AudioState> decodeState(const QByteArray &json, QString *error);

// One rule, for the rule text and for the settings inside library.json.
bool decodeRule(JsonDecoder &decoder, const simdjson::dom::element &value, const JsonPath &at, ScanRule *out);
void encodeRule(JsonWriter &writer, const ScanRule &rule);
QJsonObject ruleToJson(const ScanRule &rule);

// The JSON object of one sound, as both files hold it.
QJsonObject soundToJson(const Sound &sound);
