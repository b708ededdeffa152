#pragma once

#include "AudioFacts.h"
#include "FileStamps.h"

#include <QString>
#include <optional>

// What a pass reads from a file's content: whether the decoder can preview it and what that open
// told of it, its digest, and its metadata text. Each is there only when it was read; what is
// missing, the pass reads when it needs it.
struct FileReading {
    std::optional<bool> previews;
    std::optional<AudioFacts> facts;  // when it previews
    std::optional<DigestResult> digest;
    std::optional<QString> metadata;

    // Reads what inspecting a new or changed file of `path` takes, in the pass's own order: the
    // preview check with the facts, then (when it plays) the digest; the metadata, when rules look
    // at it, is what the preview open read.
    // Any thread; it touches nothing but the file.
    static FileReading read(const QString &path, bool withMetadata);
};
