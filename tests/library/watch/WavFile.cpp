#include "WavFile.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

void put32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void put16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

} // namespace

bool writeWav(const QString &path, int seed, int frames)
{
    constexpr quint32 rate = 8000;
    const quint32 dataSize = quint32(frames) * 2;
    QByteArray bytes;
    bytes.append("RIFF");
    put32(bytes, 36 + dataSize);
    bytes.append("WAVEfmt ");
    put32(bytes, 16);
    put16(bytes, 1);  // PCM
    put16(bytes, 1);  // mono
    put32(bytes, rate);
    put32(bytes, rate * 2);
    put16(bytes, 2);
    put16(bytes, 16);
    bytes.append("data");
    put32(bytes, dataSize);
    const double frequency = 220.0 + 37.0 * seed;
    for (int i = 0; i < frames; ++i)
        put16(bytes, quint16(qint16(8000.0 * std::sin(2.0 * M_PI * frequency * i / rate))));

    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool ageFile(const QString &path, int seconds)
{
    timespec times[2];
    times[0].tv_sec = std::time(nullptr) - seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
