/*
 * Makes short sine-tone WAV files and backdates them for the watcher tests.
 */
#include "WavFile.h"

#include "WavWriter.h"

#include <QFile>

#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

bool writeWav(const QString &path, int seed, int frames)
{
    constexpr int rate = 8000;
    // Seed 0 gives 220 Hz and seed 3 gives 331 Hz.
    const double frequency = 220.0 + 37.0 * seed;
    return WavWriter::write(path, {rate, 1, WavWriter::Encoding::Int16}, frames, [frequency](int, qint64 i) {
        return float(8000.0 / 32767.0 * std::sin(2.0 * M_PI * frequency * double(i) / rate));
    });
}

bool ageFile(const QString &path, int seconds)
{
    timespec times[2];
    times[0].tv_sec = std::time(nullptr) - seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    // For a symbolic link, the link's own times change and its target keeps its times.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
