#pragma once

#include <QByteArray>
#include <QtGlobal>

struct AudioBuffer;

// The layout of a clip file: integer PCM in a RIFF/WAVE file, the header fixed by the format
// alone, so that an existing clip can be recognised by its first bytes and its size.
struct ClipWav {
    int rate = 0;
    int channels = 0;
    int bits = 16;        // 16 or 24
    quint32 channelMask = 0;  // speaker positions beyond 16 bits or two channels; 0: unnamed
    qint64 frames = 0;
    // What the clip was made from (a digest of the source and the range), kept in a chunk of
    // its own: a clip of the same name from another source or an edited file is not reused.
    QByteArray source;

    int bytesPerFrame() const { return channels * (bits / 8); }
    qint64 dataBytes() const { return frames * bytesPerFrame(); }
    // Everything before the samples: RIFF, "fmt " (WAVE_FORMAT_EXTENSIBLE beyond 16 bits or two
    // channels, as Microsoft's rules ask), the source chunk, and the "data" chunk's header.
    QByteArray header() const;
    qint64 fileBytes() const { return header().size() + dataBytes() + (dataBytes() % 2); }

    // Appends frames `first` … `first + count - 1` of `buffer`, interleaved, little-endian,
    // rounded to the nearest integer and clamped to full scale (a value that is not a number
    // becomes 0).
    void appendSamples(QByteArray &out, const AudioBuffer &buffer, qint64 first, qint64 count) const;
};
