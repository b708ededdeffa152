#pragma once

#include "SampleSignal.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// RIFF/WAVE files laid out byte by byte: plain PCM (16 or 24-bit integers, 32-bit float), any
// channel count and rate, for when every byte of a file must be known (exact samples, odd
// chunks, a data size that lies).
class WavWriter {
public:
    using Signal = SampleSignal;
    using Tags = QList<QPair<QByteArray, QByteArray>>;

    enum class Encoding { Int16, Int24, Float32 };
    struct Format {
        int rate = 44100;
        int channels = 1;
        Encoding encoding = Encoding::Int16;
        int bytesPerSample() const;
    };

    // The header up to and including the data chunk's size: `chunks` are whole extra chunks
    // placed before "data"; the data chunk declares `frames` frames.
    static QByteArray header(const Format &format, qint64 frames, const QByteArray &chunks = {});
    // Frames `first` … `first + count - 1` of `signal`, interleaved; integers are rounded from
    // the clipped value times the largest positive sample (an empty signal is silence).
    static QByteArray samples(const Format &format, qint64 first, qint64 count, const Signal &signal);
    // A whole file of `frames` frames; `declaredFrames` (when ≥ 0) is the frame count written
    // into the data chunk's size, for files cut short or running long.
    static QByteArray bytes(const Format &format, qint64 frames, const Signal &signal,
                            const QByteArray &chunks = {}, qint64 declaredFrames = -1);
    // 32-bit float samples, so decoded samples equal the written ones.
    static QByteArray floatWav(int rate, int channels, qint64 frames, const Signal &signal,
                               const QByteArray &chunks = {}, qint64 declaredFrames = -1);
    // A RIFF LIST/INFO chunk with the given items, in order.
    static QByteArray infoChunk(const Tags &items);

    // Writes `bytes` to `path` (replacing any file there, creating missing folders).
    static bool writeBytes(const QString &path, const QByteArray &bytes);
    static bool write(const QString &path, const Format &format, qint64 frames, const Signal &signal);
};
