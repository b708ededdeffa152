#pragma once

#include <QString>
#include <QtGlobal>

// The most the exported clips may take together; past it the oldest go.
constexpr qint64 kClipCacheLimitBytes = 500LL * 1024 * 1024;

// The folder clips are written to, and its size limit.
struct ClipCache {
    QString folder;
    qint64 limitBytes = kClipCacheLimitBytes;

    // $XDG_CACHE_HOME/app.kelvarion.bramvault/clips (normally ~/.cache/…).
    static ClipCache standard();

    // Removes clips (the folder's .wav files), least recently written or reused first, until
    // the rest fit the limit; `keep` (the clip just exported) is never removed. Anything else
    // in the folder, such as a clip still being written under a temporary name, is left alone.
    void trim(const QString &keep) const;
};
