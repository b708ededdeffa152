#pragma once

#include "FileStamp.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct statx;

// What reading a file's stamp gave: a stamp, nothing (not a plain file), or the system's error text.
struct StampResult {
    std::optional<FileStamp> stamp;
    std::optional<QString> error;
};

// What hashing a file gave: 64 lower-case hex digits, or the system's error text.
struct DigestResult {
    std::optional<QString> digest;
    std::optional<QString> error;
};

// File stamps and content digests, read straight from the system. Paths are the file's bytes.
// Symbolic links are never followed and nothing but regular files is ever opened.
class FileStamps {
public:
    // Size, modification and birth time of the file itself, plus its user tags.
    static StampResult read(const QByteArray &path);
    // The same from an already fetched statx of `path`: only the tags cost a system call.
    // With a directory descriptor and the entry's name, the tags are read relative to it.
    static StampResult fromStatx(const struct statx &info, const QByteArray &path, int dirFd = -1,
                                 const char *name = nullptr);
    // The freedesktop user tags (user.xdg.tags): comma separated, trimmed, sorted; none when absent.
    static QStringList tags(const QByteArray &path, int dirFd = -1, const char *name = nullptr);
    // SHA-256 of the whole content, streamed in 1 MiB chunks.
    static DigestResult sha256(const QByteArray &path);
    // Now, in the state file's time scale, with the system clock's full precision.
    static Date now();
};
