#include "AudioFile.h"

#include "AudioInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Damaged packets are skipped the way players do; this many in a row means the file is broken.
constexpr int kMaxBadPackets = 32;
// Counting the frames of a long lossy file takes well under a second; a file that takes
// longer is treated as unreadable rather than holding up its caller.
constexpr qint64 kCountTimeoutMs = 10000;
constexpr qint64 kNotExact = -2;

QString avText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

std::unique_ptr<AudioFile> AudioFile::open(const QString &path, QString *error, Length length,
                                           const std::atomic<bool> *cancel)
{
    std::unique_ptr<AudioFile> file = openStated(path, error);
    if (file)
        file->input->cancelWith(cancel);
    if (!file || length == Length::Stated || file->input->framesExact())
        return file;
    // Counting reads the whole stream; a reader of its own leaves this one at the start.
    const qint64 counted = countFrames(path, error, cancel);
    if (counted < 0)
        return nullptr;
    if (counted == 0) {
        if (error)
            *error = QStringLiteral("no audio frame decodes");
        return nullptr;
    }
    file->frames = counted;
    file->limit = counted;
    return file;
}

void AudioFile::setLength(qint64 count)
{
    frames = count;
    limit = count;
}

qint64 AudioFile::countFrames(const QString &path, QString *error, const std::atomic<bool> *cancel)
{
    std::unique_ptr<AudioFile> counter = openStated(path, error);
    if (!counter)
        return -1;
    counter->input->cancelWith(cancel);
    counter->input->limitTime(kCountTimeoutMs);
    qint64 counted = counter->countPackets();
    if (counted == kNotExact) {
        // Packets that do not state their length: decode them all.
        counter = openStated(path, error);
        if (!counter)
            return -1;
        counter->input->cancelWith(cancel);
        counter->input->limitTime(kCountTimeoutMs);
        AudioBuffer buffer(counter->channels, kBlockFrames);
        counted = 0;
        // A fault part-way ends the count: the length is what decodes.
        while (counter->read(buffer) && buffer.frameLength > 0)
            counted += buffer.frameLength;
    }
    if (counter->input->expired()) {
        if (error)
            *error = QStringLiteral("counting the frames took too long");
        return -1;
    }
    return counted;
}

// What the decoder will deliver, from the packets alone: the span from the first packet's
// timestamp to the end of the last one, less the samples FFmpeg trims (encoder delay and
// padding from the LAME tag, Opus pre-skip), leaving out packets marked to be discarded (edit
// lists). Samples before timestamp 0 are never delivered. Timestamps rather than a sum of
// durations, because Vorbis durations are estimates where Ogg pages meet; the timestamps come
// from the pages' granule positions and are exact.
qint64 AudioFile::countPackets()
{
    AVFormatContext *format = input->context();
    const AVStream *stream = input->stream();
    const int wanted = input->streamIndex();
    const AVRational base = stream->time_base;
    const int64_t perRate = int64_t(rate);
    // Ogg states where a stream ends in its last page, and the last packet's duration already
    // ends there; the trim FFmpeg also attaches to it must not be taken off twice.
    const bool durationsTrimmed = QByteArrayView(format->iformat->name) == "ogg";
    // Timestamps in samples; false where the time base is coarser than a sample (ASF counts
    // milliseconds), so that only a decode can count.
    auto samples = [&](int64_t ticks, qint64 *out) {
        const int64_t scaled = ticks * perRate * base.num;
        *out = scaled / base.den;
        return scaled % base.den == 0;
    };
    bool first = true;
    qint64 start = 0;
    qint64 end = 0;
    qint64 discarded = 0;
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index != wanted || (packet->flags & AV_PKT_FLAG_DISCARD)) {
            av_packet_unref(packet);
            continue;
        }
        qint64 at = end;
        qint64 length = 0;
        bool exact = packet->pts == AV_NOPTS_VALUE || samples(packet->pts, &at);
        if (packet->duration > 0)
            exact = exact && samples(packet->duration, &length);
        else
            length = av_get_audio_frame_duration2(stream->codecpar, packet->size);
        qint64 skip = 0;
        size_t size = 0;
        if (const uint8_t *side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
            side && size >= 10) {
            skip = AV_RL32(side);
            if (!durationsTrimmed)
                discarded += AV_RL32(side + 4);
        }
        av_packet_unref(packet);
        if (!exact || length <= 0)
            return kNotExact;
        if (first)
            start = at;
        first = false;
        start += skip;
        end = std::max(end, at + length);
    }
    return std::max<qint64>(end - discarded - std::max<qint64>(start, 0), 0);
}

std::unique_ptr<AudioFile> AudioFile::openStated(const QString &path, QString *error)
{
    std::unique_ptr<AudioInput> input = AudioInput::open(path, error);
    if (!input)
        return nullptr;
    std::unique_ptr<AudioFile> file(new AudioFile);
    file->decoder = avcodec_alloc_context3(input->decoder());
    file->packet = av_packet_alloc();
    file->frame = av_frame_alloc();
    if (!file->decoder || !file->packet || !file->frame) {
        if (error)
            *error = QStringLiteral("out of memory");
        return nullptr;
    }
    int rc = avcodec_parameters_to_context(file->decoder, input->stream()->codecpar);
    if (rc >= 0) {
        file->decoder->pkt_timebase = input->stream()->time_base;
        AVDictionary *options = nullptr;
        av_dict_set(&options, "codec_whitelist", AudioInput::audioDecoderWhitelist(), 0);
        rc = avcodec_open2(file->decoder, input->decoder(), &options);
        av_dict_free(&options);
    }
    if (rc < 0) {
        if (error)
            *error = avText(rc);
        return nullptr;
    }
    file->frames = input->frames();
    file->limit = input->framesExact() ? file->frames : std::numeric_limits<qint64>::max();
    file->rate = input->sampleRate();
    file->channels = input->channelCount();
    file->pending.assign(size_t(file->channels), {});
    file->input = std::move(input);
    return file;
}

AudioFile::~AudioFile()
{
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
}

bool AudioFile::lossless() const
{
    const AVCodecDescriptor *codec = avcodec_descriptor_get(decoder->codec_id);
    return codec && (codec->props & AV_CODEC_PROP_LOSSLESS) && !(codec->props & AV_CODEC_PROP_LOSSY);
}

int AudioFile::integerBits() const
{
    if (!lossless())
        return 0;
    switch (av_get_packed_sample_fmt(decoder->sample_fmt)) {
    case AV_SAMPLE_FMT_U8:
        return 8;
    case AV_SAMPLE_FMT_S16:
        return 16;
    case AV_SAMPLE_FMT_S32:
        // 24-bit PCM and FLAC decode into 32-bit words and say how many bits are real.
        return decoder->bits_per_raw_sample > 0 ? std::min(decoder->bits_per_raw_sample, 32) : 32;
    default:
        return 0;
    }
}

quint32 AudioFile::channelMask() const
{
    const AVChannelLayout &layout = input->stream()->codecpar->ch_layout;
    // Plain PCM WAV and MP4 say nothing, and one or two channels can only mean one thing.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return channels == 1 ? 0x4 : channels == 2 ? 0x3 : 0;
    // The eighteen speaker positions WAVE names; anything else has no mask there.
    constexpr uint64_t kWavePositions = 0x3FFFF;
    if (layout.order != AV_CHANNEL_ORDER_NATIVE || layout.nb_channels != channels
        || (layout.u.mask & ~kWavePositions) != 0)
        return 0;
    return quint32(layout.u.mask);
}

void AudioFile::abort()
{
    if (input)
        input->abort();
}

bool AudioFile::read(AudioBuffer &buffer, QString *error)
{
    buffer.frameLength = 0;
    if (int(buffer.channels.size()) != channels) {
        if (error)
            *error = QStringLiteral("buffer has the wrong channel count");
        return false;
    }
    // The input stops reading the file once cancelled or out of time, but what it has already
    // read (a compressed file's probe, a full buffer) would still decode: each block asks too.
    if (input->expired()) {
        if (error)
            *error = QStringLiteral("reading was cancelled or took too long");
        return false;
    }
    while (buffer.frameLength < buffer.capacity && next < limit) {
        if (pendingOffset >= pendingFrames) {
            const int rc = decodeNext();
            if (rc == 0)
                break;
            if (rc < 0) {
                if (error)
                    *error = avText(rc);
                return false;
            }
            continue;
        }
        const qint64 n = std::min({pendingFrames - pendingOffset, buffer.capacity - buffer.frameLength,
                                   limit - next});
        for (int c = 0; c < channels; ++c) {
            std::memcpy(buffer.channels[size_t(c)].data() + buffer.frameLength,
                        pending[size_t(c)].data() + pendingOffset, size_t(n) * sizeof(float));
        }
        buffer.frameLength += n;
        pendingOffset += n;
        next += n;
    }
    return true;
}

int AudioFile::decodeNext()
{
    if (ended)
        return 0;
    AVFormatContext *format = input->context();
    const int wanted = input->streamIndex();
    int badPackets = 0;
    for (;;) {
        int rc = avcodec_receive_frame(decoder, frame);
        if (rc == 0) {
            const bool converted = convert();
            av_frame_unref(frame);
            if (!converted)
                return AVERROR(ENOMEM);
            if (pendingFrames > pendingOffset)
                return 1;
            continue;
        }
        if (rc == AVERROR_EOF) {
            ended = true;
            return 0;
        }
        if (rc == AVERROR_INVALIDDATA && ++badPackets <= kMaxBadPackets)
            continue;
        if (rc != AVERROR(EAGAIN))
            return rc;
        if (draining) {
            ended = true;
            return 0;
        }
        rc = av_read_frame(format, packet);
        if (rc == AVERROR_EOF || (rc < 0 && avio_feof(format->pb) && format->pb->error == 0)) {
            draining = true;
            avcodec_send_packet(decoder, nullptr);
            continue;
        }
        if (rc < 0)
            return rc;
        if (packet->stream_index != wanted) {
            av_packet_unref(packet);
            continue;
        }
        rc = avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        if (rc == AVERROR_INVALIDDATA) {
            if (++badPackets > kMaxBadPackets)
                return rc;
            continue;
        }
        if (rc < 0 && rc != AVERROR(EAGAIN))
            return rc;
    }
}

bool AudioFile::convert()
{
    pendingFrames = 0;
    pendingOffset = 0;
    const int count = frame->nb_samples;
    if (count <= 0)
        return true;
    const bool direct = frame->format == AV_SAMPLE_FMT_FLTP && frame->sample_rate == int(rate)
        && frame->ch_layout.nb_channels == channels;
    if (direct) {
        for (int c = 0; c < channels; ++c) {
            auto &out = pending[size_t(c)];
            out.resize(size_t(count));
            std::memcpy(out.data(), frame->extended_data[c], size_t(count) * sizeof(float));
        }
        pendingFrames = count;
    } else {
        if (!resampler || swrFormat != frame->format || swrRate != frame->sample_rate
            || swrChannels != frame->ch_layout.nb_channels) {
            swr_free(&resampler);
            // Same channel count: keep the layout, only the sample format changes.
            AVChannelLayout out {};
            if (frame->ch_layout.nb_channels == channels)
                av_channel_layout_copy(&out, &frame->ch_layout);
            else
                av_channel_layout_default(&out, channels);
            int rc = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLTP, int(rate), &frame->ch_layout,
                                         AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&out);
            if (rc < 0 || swr_init(resampler) < 0) {
                swr_free(&resampler);
                return false;
            }
            swrFormat = frame->format;
            swrRate = frame->sample_rate;
            swrChannels = frame->ch_layout.nb_channels;
        }
        const int room = swr_get_out_samples(resampler, count);
        if (room < 0)
            return false;
        std::vector<uint8_t *> outs(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c) {
            pending[size_t(c)].resize(size_t(std::max(room, 1)));
            outs[size_t(c)] = reinterpret_cast<uint8_t *>(pending[size_t(c)].data());
        }
        const int made = swr_convert(resampler, outs.data(), room,
                                     const_cast<const uint8_t **>(frame->extended_data), count);
        if (made < 0)
            return false;
        pendingFrames = made;
    }

    if (dropUntil >= 0) {
        const AVStream *stream = input->stream();
        qint64 start = dropUntil;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
            const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            start = av_rescale_q(frame->best_effort_timestamp - origin, stream->time_base, AVRational{1, int(rate)});
        }
        const qint64 drop = std::clamp<qint64>(dropUntil - start, 0, pendingFrames);
        pendingOffset = drop;
        if (drop < pendingFrames) {
            next = std::max<qint64>(start + drop, 0);
            dropUntil = -1;
        }
    }
    return true;
}

bool AudioFile::seek(qint64 target)
{
    target = std::clamp<qint64>(target, 0, limit);
    const AVStream *stream = input->stream();
    int64_t ts = av_rescale_q(target, AVRational{1, int(rate)}, stream->time_base);
    if (stream->start_time != AV_NOPTS_VALUE)
        ts += stream->start_time;
    int rc = av_seek_frame(input->context(), input->streamIndex(), ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0 && target == 0)
        rc = av_seek_frame(input->context(), input->streamIndex(), ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (rc < 0)
        return false;
    avcodec_flush_buffers(decoder);
    if (resampler)
        swr_init(resampler);
    pendingFrames = pendingOffset = 0;
    draining = ended = false;
    dropUntil = target;
    next = target;
    return true;
}
