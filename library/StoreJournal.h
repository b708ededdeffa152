#pragma once

#include "AudioState.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The journal beside library.json (`library.json.journal`): the changes made since library.json
// was last written whole, one frame each, so that a change costs its own size instead of the
// library's.
//
// A frame is the length of its body (4 bytes, little-endian), the CRC-32 of its body (4 bytes),
// then the body: one byte saying what it is, then its text. The first frame is the header; its
// text is the generation of the journal, the name that library.json ends with ("journal") when it
// is the journal's base. Change frames hold a StateDelta's JSON. A fold first appends a "folded"
// frame naming the generation of the library.json it is about to write: a journal whose header
// names another generation than library.json, but whose last frame says it was folded into it, is
// already in library.json (the fold ended before its new journal was started).
//
// A frame that is short, longer than what follows, or whose checksum or text does not hold, ends
// the journal's valid part: nothing after it is read, and the journal is cut back to the valid
// part before the next append. Reading is safe on any thread; JournalFile belongs to one thread.
namespace StoreJournal {

enum class Kind : char { header = 'H', change = 'C', folded = 'F' };

// `store` + ".journal".
QString pathOf(const QString &store);
// The generation library.json at `store` names as its journal's base: the "journal" key that ends
// the file (read from its last bytes, never the whole file). Empty when it names none (a file of
// an older version, or none at all).
QString generationOf(const QString &store);
// A new, unique generation.
QString newGeneration();

QByteArray frame(Kind kind, const QByteArray &text);

struct Replay {
    enum class Outcome {
        absent,      // no journal
        replayed,    // its header names the generation asked for: its changes were applied
        otherBase,   // it belongs to another library.json: nothing was applied
        unreadable,  // it could not be read (errorNumber), or has no whole header
    };
    Outcome outcome = Outcome::absent;
    int errorNumber = 0;
    // The generation its header names, and the length of the header.
    QString generation;
    qint64 headerLength = 0;
    // The end of the last whole, checked frame read (from `from` on), and the file's length.
    qint64 validLength = 0;
    qint64 fileLength = 0;
    // Change frames in the valid part read, and how many of them were applied.
    int changes = 0;
    // The generation named by the last "folded" frame, when the last frame is one.
    QString foldedInto;
    // Why the bytes after validLength were left, empty when none were.
    QString tailProblem;

    qint64 droppedBytes() const { return fileLength - validLength; }
};

// Reads the journal at `path` and, when its header names `generation`, applies its changes to
// `state` in order, from the frame that starts at byte `from` on (0: from the first; a start
// inside the header is taken as its end). A change that does not decode or does not fit the state
// ends the valid part like a bad checksum does. `state` then holds library.json with the valid
// part applied. A journal shorter than `from` applies nothing and says so in tailProblem (it is not
// the journal the offset was taken from: the caller reads library.json and replays from 0).
Replay replay(const QString &path, const QString &generation, AudioState &state, qint64 from = 0);

// The state the store at `store` holds: library.json with its journal's valid part replayed, as a
// load reads it, touching nothing (a torn tail is left where it is). For tools and tests.
std::optional<AudioState> readStore(const QString &store, QString *error);

// The journal being written: appends that are durable when they return, cut back when they fail.
class JournalFile {
public:
    JournalFile() = default;
    ~JournalFile();
    JournalFile(const JournalFile &) = delete;
    JournalFile &operator=(const JournalFile &) = delete;

    // Continues the journal at `path` of `generation`, whose first `validLength` bytes are good
    // and hold `changes` changes; `tailToCut`: more follows them, to be cut off before the next
    // append.
    void resume(const QString &path, const QString &generation, qint64 validLength, int changes, bool tailToCut);
    // Replaces the journal at `path` with an empty one of `generation`, durably (a synced temporary
    // file renamed over it). On failure the journal is not usable.
    std::optional<QString> startEmpty(const QString &path, const QString &generation);
    // Appends one frame and syncs it. On failure the file is cut back to what it held; when even
    // that fails, the journal is no longer usable.
    std::optional<QString> append(Kind kind, const QByteArray &text);
    // Lets the file go; the journal is no longer usable.
    void close();
    // The file written to is still the one at the journal's path: not removed or replaced meanwhile
    // (its folder deleted, another file put there), which would take appends out of sight.
    bool inPlace() const;

    bool usable() const { return m_usable; }
    const QString &generation() const { return m_generation; }
    qint64 length() const { return m_length; }
    int changes() const { return m_changes; }
    // The file holds more than its header: changes, or bytes to cut off.
    bool holdsAnything() const { return m_usable && (m_changes > 0 || m_cutBack); }

private:
    std::optional<QString> open();

    QString m_path;
    QString m_generation;
    int m_fd = -1;
    qint64 m_length = 0;
    int m_changes = 0;
    bool m_usable = false;
    // Bytes after m_length may be on disk (a torn frame, a failed append): cut before writing.
    bool m_cutBack = false;
};

} // namespace StoreJournal
