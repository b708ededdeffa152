#pragma once

#include "ClipCache.h"

#include <QString>
#include <QtGlobal>

// What an export hands back to the window: the clip's path, or a text saying why there is none.
struct ClipResult {
    QString path;          // the complete clip; empty on failure
    QString error;         // for the window, in Simplified Chinese; empty on success
    bool reused = false;   // the same clip was already there and is handed out again
};

// "<name> <start>-<end>.wav": `start` is the clip's first frame, `end` the frame after its last.
// Slashes and control characters in the name become "_", text that is not valid UTF-16 becomes
// U+FFFD, and a long name is shortened (by whole characters) so that the file name fits the 255
// bytes a Linux file name may take. An empty name becomes "片段".
QString clipFileName(const QString &name, qint64 startFrame, qint64 endFrame);

// Writes frames `startFrame` … `endFrame - 1` of `sourcePath`, as its decoder delivers them, to
// `cache`'s folder as a WAV file named by clipFileName (the sound's `displayName`, or the
// source's own name when it is empty), at the source's sample rate and channel count: 16-bit
// when the source keeps 16-bit samples losslessly (PCM, FLAC, ALAC), 24-bit otherwise. The clip
// is written under a temporary name in the folder and renamed over the name when complete, so
// the name never shows a part of it; whatever stood at the name (a link, a FIFO, a device) is
// replaced, never written through, and a folder there fails the export. A regular clip already there with the same header (same source file, size, modification time,
// range and format) is reused. Afterwards the cache is trimmed to its limit. A range reaching
// past the sound's end is cut to it.
// Blocking and without shared state: call it off the main thread.
ClipResult exportClip(const QString &sourcePath, const QString &displayName, qint64 startFrame, qint64 endFrame,
                      const ClipCache &cache = ClipCache::standard());
