#pragma once

#include "AudioState.h"

#include <QString>
#include <optional>

// Writing library.json. Safe on any thread: it reads only its arguments.
namespace StateFile {

// Encodes `state` and replaces the file at `store` with it atomically (a complete temporary file,
// then a rename; the folder is synced so that the rename survives a crash). The text is streamed
// to the temporary file as it is encoded, never held whole. A non-empty `journal` is the
// generation of the journal the file becomes the base of (StoreJournal). Folders it has to
// create are private to the user (0700). Returns the failure's description, if any; the old file
// is then untouched. `written`, if given, gets the file's size.
std::optional<QString> write(const QString &store, const AudioState &state, const QString &journal = QString(),
                             qint64 *written = nullptr);

// Creates `folder` and its missing parents; folders made here are private to the user (0700).
// Returns the failure's description, if any.
std::optional<QString> makePrivateFolder(const QString &folder);

} // namespace StateFile
