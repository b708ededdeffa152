#pragma once

#include "DownloadWatcher.h"

#include <QByteArray>

#include <cerrno>
#include <sys/inotify.h>

// For the life of one test, the watcher's add-watch call refuses every folder named "full" the way
// a system out of watches does (ENOSPC), without using up the real limit.
class OutOfWatches {
public:
    OutOfWatches()
    {
        DownloadWatcher::setAddWatch([](int fd, const char *path, quint32 mask) {
            if (QByteArray(path).endsWith("/full")) {
                errno = ENOSPC;
                return -1;
            }
            return inotify_add_watch(fd, path, mask);
        });
    }
    ~OutOfWatches() { DownloadWatcher::setAddWatch({}); }
    OutOfWatches(const OutOfWatches &) = delete;
    OutOfWatches &operator=(const OutOfWatches &) = delete;
};
