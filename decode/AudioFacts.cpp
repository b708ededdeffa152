#include "AudioFacts.h"

#include "AudioInput.h"
#include "AudioMetadata.h"
#include "AudioPreview.h"
#include "BoundedText.h"
#include "IxmlText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>

namespace {

// An iXML chunk is a few kilobytes; one that states more is read this far and no further.
constexpr qsizetype kIxmlChunkLimit = 256 * 1024;
// The descriptive fields of iXML, as text, are kept up to this many characters.
constexpr qsizetype kIxmlTextLimit = 2048;

struct ContainerName {
    const char *demuxer;
    const char *shown;
};

// FFmpeg's demuxers by the names users know the files by. "mov" reads every MPEG-4 audio file
// (m4a, m4b, m4r, mp4a); "asf" is Windows Media Audio.
const ContainerName kContainerNames[] = {
    {"wav", "WAV"},   {"w64", "W64"},  {"aiff", "AIFF"}, {"mp3", "MP3"}, {"mov", "M4A"}, {"aac", "AAC"},
    {"flac", "FLAC"}, {"caf", "CAF"},  {"ogg", "OGG"},   {"asf", "WMA"}, {"au", "AU"},
};

QString shownFormat(const AVInputFormat *format)
{
    if (!format || !format->name)
        return {};
    // A demuxer's name may list several ("mov,mp4,m4a,3gp,3g2,mj2"): the first is its own.
    const char *name = format->name;
    const size_t length = std::strcspn(name, ",");
    for (const ContainerName &known : kContainerNames) {
        if (std::strlen(known.demuxer) == length && std::strncmp(known.demuxer, name, length) == 0)
            return QString::fromLatin1(known.shown);
    }
    return QString::fromLatin1(name, qsizetype(length)).toUpper();
}

} // namespace

std::optional<AudioFacts> previewFacts(const QString &path)
{
    // The same open and the same first frames as canPreview: proof that the file plays.
    AudioBuffer first;
    const std::unique_ptr<AudioFile> file = openPreview(path, first, nullptr, AudioFile::Length::Stated);
    if (!file)
        return std::nullopt;
    const AudioInput &input = file->source();
    const AVFormatContext *format = input.context();
    AudioFacts facts;
    facts.sampleRate = input.sampleRate();
    facts.channels = input.channelCount();
    if (file->length() > 0 && facts.sampleRate > 0)
        facts.seconds = double(file->length()) / double(facts.sampleRate);
    facts.format = shownFormat(format->iformat);
    if (const AVStream *stream = input.stream())
        facts.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
    facts.bitDepth = file->integerBits();
    facts.tags = metadataText(format);
    facts.ixml = ixmlText(input.ixmlChunk(kIxmlChunkLimit), kIxmlTextLimit);
    return facts;
}

QString factsText(const AudioFacts &facts, qsizetype limit)
{
    const QString ixml = boundedText(facts.ixml, limit);
    if (ixml.isEmpty())
        return boundedText(facts.tags, limit);
    const QString tags = boundedText(facts.tags, limit - ixml.size() - 1);
    return tags.isEmpty() ? ixml : tags + QLatin1Char(' ') + ixml;
}
