#pragma once

#include "ScanRule.h"

#include <QJsonObject>
#include <string_view>

class JsonDecoder;
class JsonWriter;
struct JsonPath;
namespace simdjson::dom {
class element;
}

// The JSON form of one rule, the same in the rule text and in the settings inside library.json:
// "category" is required, every other key optional, and null reads as absent.

bool decodeRule(JsonDecoder &decoder, simdjson::dom::element value, const JsonPath &at, ScanRule *out);
// Compact, for library.json: absent fields left out.
void encodeRule(JsonWriter &writer, const ScanRule &rule);
// For the editor text, which JsonWriter::pretty prints with sorted keys.
QJsonObject ruleToJson(const ScanRule &rule);

// Whether `key` is one of the rule's keys.
bool isRuleKey(std::string_view key);
