#pragma once

// Small real audio files for scan tests, written on the spot.

#include "WavWriter.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace testwav {

// A 16-bit mono PCM WAV at 8 kHz whose samples depend on `seed`, so every seed gives distinct content.
inline QByteArray wavBytes(int seed, int frames = 800)
{
    std::vector<float> noise(size_t(std::max(frames, 0)));
    std::uint32_t state = 2463534242u ^ std::uint32_t(seed * 2654435761u);
    for (float &value : noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        value = float(int(state % 20000) - 10000) / 32767.0f;
    }
    return WavWriter::bytes({8000, 1, WavWriter::Encoding::Int16}, frames,
                            [&noise](int, qint64 frame) { return noise[size_t(frame)]; });
}

// Writes `bytes` to `path`, creating missing folders.
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    return WavWriter::writeBytes(path, bytes);
}

inline bool writeWav(const QString &path, int seed, int frames = 800)
{
    return writeBytes(path, wavBytes(seed, frames));
}

// Sets the modification time `seconds` into the past, so automatic passes do not take the file
// for one still being written.
inline bool makeOld(const QString &path, int seconds = 60)
{
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.toUtf8().constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Sets the modification time `seconds` into the future, as a file from a machine whose clock runs
// ahead would have it.
inline bool dateAhead(const QString &path, int seconds = 3600)
{
    return makeOld(path, -seconds);
}

} // namespace testwav
