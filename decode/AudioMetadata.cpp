#include "AudioMetadata.h"

#include "AudioInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QStringList>

namespace {

// Files with huge tag blocks cost no more than this many items.
constexpr int kMaxItems = 80;

// Appends the dictionary's values in their stored order; false once the limit is reached.
bool collect(const AVDictionary *dictionary, QStringList &pieces, int &items)
{
    const AVDictionaryEntry *entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        if (items >= kMaxItems)
            return false;
        ++items;
        // FFmpeg holds every tag as text; a value it could not read is absent, not empty.
        if (entry->value)
            pieces << QString::fromUtf8(entry->value);
    }
    return true;
}

} // namespace

QString metadata(const QString &path)
{
    std::unique_ptr<AudioInput> input = AudioInput::open(path);
    return input ? metadataText(input->context()) : QString();
}

QString metadataText(const AVFormatContext *format)
{
    QStringList pieces;
    int items = 0;
    // The container's tags (ID3, MP4 atoms, RIFF INFO, BWF) first, then each stream's
    // (Vorbis and Opus comments live on the stream).
    if (collect(format->metadata, pieces, items)) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (!collect(format->streams[i]->metadata, pieces, items))
                break;
        }
    }
    return pieces.join(QLatin1Char(' '));
}
