#pragma once

#include "AudioState.h"
#include "CatalogCoding.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The JSON form of library.json. Its items are sound objects in the catalog's form.
// Decoding is strict: a required key missing, null or of another type fails the whole document,
// with a message naming the key. Unknown keys are ignored; a key repeated anywhere fails.

class JsonWriter;

// The compact library.json text. Empty, with `error` set, only when a date is not a finite number.
// A non-empty `journal` names the journal generation the file is the base of (see StoreJournal);
// it is written as the last key, "journal".
QByteArray encodeState(const AudioState &state, QString *error = nullptr, const QString &journal = QString());
// The same text into `writer`, which may stream it (JsonWriter::streamTo). False when a date is not
// a finite number: the text is then not valid.
bool encodeState(JsonWriter &writer, const AudioState &state, const QString &journal);
// The description of that failure.
QString unwritableTimeText();
// The pieces of library.json that a journal's changes also hold, written alike.
void encodeSettings(JsonWriter &writer, const AudioSettings &settings);
void encodeRecord(JsonWriter &writer, const ScanRecord &record);
void encodeReport(JsonWriter &writer, const ScanReport &report);
std::optional<AudioState> decodeState(const QByteArray &json, QString *error);
// Reads and decodes the file at `path`; a large file in the layout this program writes is read piece
// by piece, never whole (StatePieces). On failure `errorNumber` holds the errno value when the file
// could not be read, as JsonReader::readFile() sets it, else 0 with `error` saying why it does
// not decode.
std::optional<AudioState> readState(const QString &path, QString *error, int *errorNumber);
