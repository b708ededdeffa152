#pragma once

// Small real audio files for scan tests, written on the spot.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace testwav {

// A 16-bit mono PCM WAV whose samples depend on `seed`, so every seed gives distinct content.
inline QByteArray wavBytes(int seed, int frames = 800)
{
    QByteArray data;
    data.reserve(frames * 2);
    std::uint32_t state = 2463534242u ^ std::uint32_t(seed * 2654435761u);
    for (int i = 0; i < frames; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const auto sample = std::int16_t(int(state % 20000) - 10000);
        data.append(char(sample & 0xFF));
        data.append(char((sample >> 8) & 0xFF));
    }
    auto le32 = [](std::uint32_t v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](std::uint16_t v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    const std::uint32_t rate = 8000;
    QByteArray out;
    out += "RIFF" + le32(36 + std::uint32_t(data.size())) + "WAVE";
    out += "fmt " + le32(16) + le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    out += "data" + le32(std::uint32_t(data.size())) + data;
    return out;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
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
