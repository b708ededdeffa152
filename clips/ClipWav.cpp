/*
 * Turns a clip into bytes: a header built from the struct's fields alone, then blocks of planar
 * float samples made into interleaved integers. exportClip compares the header with an existing
 * file's first bytes to decide on reuse. Otherwise it writes the header, each converted block, and
 * a pad byte when the data size is odd.
 */
#include "ClipWav.h"

#include "AudioBuffer.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM, as it is laid out in the file.
constexpr char kPcmSubtype[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  char(0x80), 0x00, 0x00, char(0xAA), 0x00, 0x38, char(0x9B), 0x71};

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QByteArray ClipWav::header() const
{
    const bool extensible = bits > 16 || channels > 2;
    const int blockAlign = bytesPerFrame();
    const qint64 data = dataBytes();
    const qint64 sourceBytes = source.size() + source.size() % 2;
    const int formatBytes = extensible ? 40 : 16;
    // Counts all but the file's first 8 bytes, padding included: 100 frames of 16-bit stereo with
    // a 16-byte source give 4 + 24 + 24 + 408 = 460, in a file of 468.
    const qint64 riff = 4 + (8 + formatBytes) + (8 + sourceBytes) + (8 + data + data % 2);

    QByteArray out;
    out.append("RIFF", 4);
    put32(out, quint32(riff));
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    put32(out, quint32(formatBytes));
    put16(out, extensible ? kFormatExtensible : kFormatPcm);
    put16(out, quint16(channels));
    put32(out, quint32(rate));
    put32(out, quint32(rate) * quint32(blockAlign));
    put16(out, quint16(blockAlign));
    put16(out, quint16(bits));
    if (extensible) {
        // The bytes still to come in this chunk: 2 + 4 + 16.
        put16(out, 22);
        put16(out, quint16(bits));  // every bit of each sample is valid
        put32(out, channelMask);
        out.append(kPcmSubtype, sizeof kPcmSubtype);
    }
    out.append("qsrc", 4);
    put32(out, quint32(source.size()));
    out.append(source);
    if (source.size() % 2)
        out.append('\0');
    out.append("data", 4);
    put32(out, quint32(data));
    return out;
}

void ClipWav::appendSamples(QByteArray &out, const AudioBuffer &buffer, qint64 first, qint64 count) const
{
    const int bytes = bits / 8;
    const double scale = bits == 24 ? 8388608.0 : 32768.0;
    const qint64 at = out.size();
    out.resize(at + count * bytesPerFrame());
    // Taken after the resize, which may move the bytes.
    char *to = out.data() + at;
    for (qint64 f = first; f < first + count; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double value = double(buffer.channels[size_t(c)][size_t(f)]) * scale;
            // NaN would pass through the clamp and has no defined integer conversion, so it is
            // tested first. At 16 bits, 1.0 scales to 32768 and is clamped to 32767, while -1.0
            // stays -32768.
            const qint32 sample =
                std::isnan(value) ? 0 : qint32(std::clamp(std::nearbyint(value), -scale, scale - 1.0));
            // Little-endian, the low `bytes` bytes of the two's complement.
            for (int b = 0; b < bytes; ++b)
                *to++ = char((quint32(sample) >> (8 * b)) & 0xFF);
        }
    }
}
