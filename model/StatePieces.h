#pragma once

#include "AudioState.h"

#include <QByteArray>
#include <functional>
#include <optional>

// Reading a large library.json piece by piece: a few megabytes at a time, on every core, in memory
// that does not grow with the file beyond the state it holds.
//
// The text this program writes reads {"settings":S,"items":[I,I,…],"records":{"path":R,…},
// "recentReports":[…]} without white space. The reader finds where sounds and records end by how
// they are spelt (a sound's "}" followed by ',{"' and the next key; a record's key followed by
// ':{"stamp":'), and parses each piece whole with the same strict parser and decoders as the whole
// text: sounds as "[" + piece + "]", records as "{" + piece + "}", settings and reports on their
// own. A piece that parses cannot end inside a string or a nested value, so when every piece
// parses and decodes, the pieces joined by the fixed text between them are the file: it is valid
// and decodes to the same state. Anything else (another layout, a boundary found in the wrong
// place, a piece that fails, a record key in two pieces) gives nothing, and the caller decodes the
// whole text, which also gives the exact message.
//
// The records are decoded first (the sounds are only cut into pieces on the way to them, and
// read again after): a sound's path that is also a record's key then takes the key's string, so
// the text is held once.
namespace StatePieces {

// Where the text comes from.
struct Source {
    qint64 size = 0;
    // Reads exactly `length` bytes at `offset`; false when it cannot.
    std::function<bool(qint64 offset, char *to, qint64 length)> read;

    static Source of(const QByteArray &text);
};

struct Options {
    // The bytes read at a time; a piece holds at least one whole sound or record, whatever its size.
    qint64 pieceBytes = 2 << 20;
    // Threads that parse and decode pieces; 0 takes one per processor, at most four.
    int threads = 0;
};

// Whether a text of `size` bytes is worth reading in pieces.
bool suits(qint64 size);

// The state the text decodes to, or nothing when it must be decoded whole.
std::optional<AudioState> decode(const Source &source, const Options &options = {});

} // namespace StatePieces
