#pragma once

#include "AudioState.h"

#include <QByteArray>
#include <QString>
#include <optional>

class JsonDecoder;
struct JsonPath;
namespace simdjson::dom {
class element;
}

// The parts of library.json's decoder that the whole-text reading (StateCoding) and the reading
// in pieces (StatePieces) share, so both read every object alike.

bool decodeSettings(JsonDecoder &decoder, simdjson::dom::element value, const JsonPath &at, AudioSettings *out);
bool decodeRecord(JsonDecoder &decoder, simdjson::dom::element value, const JsonPath &at, ScanRecord *out);
bool decodeReports(JsonDecoder &decoder, simdjson::dom::element value, const JsonPath &at, QList<ScanReport> *out);

// The text decoded in one parse, as decodeState() does when it does not read in pieces.
std::optional<AudioState> decodeWholeState(const QByteArray &json, QString *error);
