#pragma once

#include "AudioState.h"
#include "SnapshotView.h"

#include <QString>
#include <atomic>
#include <optional>

// The snapshot beside library.json (`library.json.snapshot`): the loaded state in a form the
// program maps and uses in place, so a start with a large library builds no strings (SnapshotView,
// SnapshotLayout). It is a cache, never the format of record: used only while library.json has
// the size and modification time it was made from and the journal beside it (treated as bytes
// here) still begins with the bytes it included; otherwise, or when it is unreadable, the state
// comes from library.json and the snapshot is made again. Deleting it loses nothing.
namespace StateSnapshot {

QString pathFor(const QString &store);

// What names a library.json: its size and modification time in nanoseconds.
struct StoreIdentity {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const StoreIdentity &) const = default;
};
std::optional<StoreIdentity> identify(const QString &store);

// A start from the snapshot.
struct Start {
    // The state, its records still to be made (view.recordsTable()).
    AudioState state;
    SnapshotView view;
    // The journal's bytes the state includes: the caller replays the journal from here.
    qint64 journalLength = 0;
};
// The snapshot beside `store`, when it is there, whole, and made from library.json and the
// journal as they are. `why` says why not.
std::optional<Start> read(const QString &store, QString *why = nullptr);

// Writes the snapshot of `state`: library.json's content with the journal's first
// `journalLength` bytes applied. With `readFrom`, the library.json that `state` was read from:
// nothing is written when the file is another by now. Reads library.json whole for its checksum,
// so it belongs on a background thread. Safe on any thread. Returns the failure, if any.
std::optional<QString> write(const QString &store, const AudioState &state, qint64 journalLength,
                             const std::optional<StoreIdentity> &readFrom = std::nullopt,
                             const std::atomic<bool> *stop = nullptr);

} // namespace StateSnapshot
