#pragma once

#include "AudioState.h"
#include "SnapshotLayout.h"

#include <QString>
#include <atomic>
#include <optional>

// Writes a state's snapshot file (SnapshotLayout) as a new file that replaces `path` by rename:
// a process may have the old one mapped, so a snapshot is never rewritten in place. The string
// pool is written as it is made; the fixed-size tables are held in memory (about 200 bytes a
// sound) until they are written after it. Safe on any thread: it reads only its arguments.
namespace SnapshotWriter {

// Returns the failure's description, if any (also when `stop` was raised: nothing is left behind).
std::optional<QString> write(const QString &path, const AudioState &state, const SnapshotLayout::Origin &origin,
                             const std::atomic<bool> *stop = nullptr);

} // namespace SnapshotWriter
