/*
 * Builds WAV files in memory and, if asked, stores them on disk. A whole file is a header followed
 * by interleaved samples, with extra chunks placed between the format and the data. The frame
 * count declared in the header is passed separately from the number of frames generated, so the
 * two may differ on purpose. No state is kept between calls, and the float and file-writing
 * variants go through the same assembly.
 */
#include "WavWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void put32(QByteArray &bytes, quint32 v)
{
    // RIFF numbers are little-endian whatever the host's byte order: 0x01020304 is stored as 04 03
    // 02 01.
    for (int i = 0; i < 4; ++i)
        bytes.append(char((v >> (8 * i)) & 0xff));
}

void put16(QByteArray &bytes, quint16 v)
{
    bytes.append(char(v & 0xff));
    bytes.append(char(v >> 8));
}

} // namespace

int WavWriter::Format::bytesPerSample() const
{
    switch (encoding) {
    case Encoding::Int16:
        return 2;
    case Encoding::Int24:
        return 3;
    case Encoding::Float32:
        return 4;
    }
    return 2;
}

QByteArray WavWriter::header(const Format &format, qint64 frames, const QByteArray &chunks)
{
    const int width = format.bytesPerSample();
    // The product is formed in 64 bits and then cut to the field's 32, so the declared data must
    // stay below 4 GiB.
    const quint32 dataBytes = quint32(frames * format.channels * width);
    QByteArray bytes;
    bytes += "RIFF";
    // Counts everything after this field: "WAVE", the format chunk's header and body, the extra
    // chunks, the data chunk's header and its payload. 100 stereo 16-bit frames without extras
    // give 36 + 400 = 436.
    put32(bytes, quint32(4 + 8 + 16 + chunks.size() + 8 + dataBytes));
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, format.encoding == Encoding::Float32 ? 3 : 1);  // IEEE float or integer PCM
    put16(bytes, quint16(format.channels));
    put32(bytes, quint32(format.rate));
    put32(bytes, quint32(format.rate * format.channels * width));
    put16(bytes, quint16(format.channels * width));
    put16(bytes, quint16(width * 8));
    bytes += chunks;
    bytes += "data";
    put32(bytes, dataBytes);
    return bytes;
}

QByteArray WavWriter::samples(const Format &format, qint64 first, qint64 count, const Signal &signal)
{
    QByteArray bytes;
    bytes.reserve(count * format.channels * format.bytesPerSample());
    for (qint64 f = first; f < first + count; ++f) {
        for (int c = 0; c < format.channels; ++c) {
            const float v = signal ? signal(c, f) : 0.0f;
            switch (format.encoding) {
            case Encoding::Int16:
                put16(bytes, quint16(qint16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
                break;
            case Encoding::Int24: {
                // Scaled as double because the product can need more digits than a float holds. -1
                // becomes -8388607, whose low three bytes are 01 00 80.
                const auto raw = quint32(qint32(std::lround(double(std::clamp(v, -1.0f, 1.0f)) * 8388607.0)));
                bytes.append(char(raw & 0xff));
                bytes.append(char((raw >> 8) & 0xff));
                bytes.append(char((raw >> 16) & 0xff));
                break;
            }
            case Encoding::Float32: {
                quint32 raw;
                // Copies the bit pattern without clipping, so values beyond ±1 survive.
                std::memcpy(&raw, &v, 4);
                put32(bytes, raw);
                break;
            }
            }
        }
    }
    return bytes;
}

QByteArray WavWriter::bytes(const Format &format, qint64 frames, const Signal &signal, const QByteArray &chunks,
                            qint64 declaredFrames)
{
    return header(format, declaredFrames >= 0 ? declaredFrames : frames, chunks)
        + samples(format, 0, frames, signal);
}

QByteArray WavWriter::floatWav(int rate, int channels, qint64 frames, const Signal &signal, const QByteArray &chunks,
                               qint64 declaredFrames)
{
    return bytes(Format{rate, channels, Encoding::Float32}, frames, signal, chunks, declaredFrames);
}

QByteArray WavWriter::infoChunk(const Tags &items)
{
    QByteArray body = "INFO";
    for (const auto &item : items) {
        body += item.first.left(4).leftJustified(4, ' ');
        put32(body, quint32(item.second.size()));
        body += item.second;
        // RIFF aligns chunks to even offsets, and the padding byte is not counted in the size:
        // "abc" declares 3 bytes but occupies 4.
        if (item.second.size() % 2)
            body += '\0';
    }
    QByteArray chunk = "LIST";
    put32(chunk, quint32(body.size()));
    return chunk + body;
}

bool WavWriter::writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool WavWriter::write(const QString &path, const Format &format, qint64 frames, const Signal &signal)
{
    return writeBytes(path, bytes(format, frames, signal));
}
