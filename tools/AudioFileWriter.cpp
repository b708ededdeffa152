/*
 * Picks container, codec and sample format from the path's ending, then passes the signal to
 * AudioEncoder through a callback that is asked for one sample at a time. Errors travel back as
 * text, and an empty string means success.
 */
#include "AudioFileWriter.h"

#include "AudioEncoder.h"

#include <QFile>

namespace {

struct Format {
    const char *extension;
    const char *muxer;
    const char *encoder;
    const char *sampleFormat;
    int bitRate;
};

// A bitRate of 0 marks the entries that set no bit rate of their own.
const Format kFormats[] = {
    {".wav", "wav", "pcm_s16le", "s16", 0},
    {".aiff", "aiff", "pcm_s16be", "s16", 0},
    {".flac", "flac", "flac", "s16", 0},
    {".ogg", "ogg", "libvorbis", "fltp", 0},
    {".mp3", "mp3", "libmp3lame", "fltp", 192000},
    {".m4a", "ipod", "aac", "fltp", 160000},
};

} // namespace

std::string AudioFileWriter::write(const Signal &signal, const std::string &path,
                                   const std::string &title, const std::string &artist)
{
    const Format *chosen = nullptr;
    for (const Format &f : kFormats) {
        const std::string ext = f.extension;
        // The comparison is case-sensitive, and the strict size check refuses a path that is
        // nothing but the extension, such as ".wav".
        if (path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
            chosen = &f;
    }
    if (!chosen)
        return "no encoder for the extension of " + path;

    AudioEncoder::Spec spec;
    spec.muxer = chosen->muxer;
    spec.encoder = chosen->encoder;
    spec.sampleFormat = chosen->sampleFormat;
    spec.rate = signal.rate;
    spec.channels = signal.channels;
    spec.frames = qint64(signal.frames());
    spec.bitRate = chosen->bitRate;
    // Bit-exact output keeps library versions out of the files, so rebuilds give identical bytes.
    spec.bitExact = true;
    spec.containerTags = {{"title", QByteArray::fromStdString(title)}, {"artist", QByteArray::fromStdString(artist)}};
    const QString problem = AudioEncoder::write(QFile::decodeName(QByteArray::fromStdString(path)), spec,
                                                [&signal](int channel, qint64 frame) {
                                                    // Mono signals are read from left alone, because
                                                    // channel 0 is the only one requested.
                                                    return (channel == 0 ? signal.left : signal.right)[size_t(frame)];
                                                });
    return problem.toStdString();
}
