#include "AudioFileWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct Format {
    const char *extension;
    const char *muxer;
    const char *encoder;
    AVSampleFormat sampleFormat;
    int bitRate;
};

const Format kFormats[] = {
    {".wav", "wav", "pcm_s16le", AV_SAMPLE_FMT_S16, 0},
    {".aiff", "aiff", "pcm_s16be", AV_SAMPLE_FMT_S16, 0},
    {".flac", "flac", "flac", AV_SAMPLE_FMT_S16, 0},
    {".ogg", "ogg", "libvorbis", AV_SAMPLE_FMT_FLTP, 0},
    {".mp3", "mp3", "libmp3lame", AV_SAMPLE_FMT_FLTP, 192000},
    {".m4a", "ipod", "aac", AV_SAMPLE_FMT_FLTP, 160000},
};

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct Writer {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool opened = false;

    ~Writer()
    {
        if (format && opened && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        av_packet_free(&packet);
        av_frame_free(&frame);
    }

    int drain()
    {
        int rc;
        while ((rc = avcodec_receive_packet(codec, packet)) >= 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if ((rc = av_interleaved_write_frame(format, packet)) < 0)
                return rc;
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF ? 0 : rc;
    }
};

void fillFrame(AVFrame *frame, const Signal &signal, size_t start, int count)
{
    const std::vector<float> *channels[2] = {&signal.left, &signal.right};
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < signal.channels; ++c) {
            const size_t at = start + size_t(i);
            const float v = i < count ? std::clamp((*channels[c])[at], -1.0f, 1.0f) : 0.0f;
            switch (frame->format) {
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t *>(frame->data[0])[i * signal.channels + c] = int16_t(std::lround(v * 32767.0f));
                break;
            case AV_SAMPLE_FMT_FLTP:
                reinterpret_cast<float *>(frame->data[c])[i] = v;
                break;
            default:
                break;
            }
        }
    }
}

} // namespace

std::string AudioFileWriter::write(const Signal &signal, const std::string &path,
                                   const std::string &title, const std::string &artist)
{
    const Format *chosen = nullptr;
    for (const Format &f : kFormats) {
        const std::string ext = f.extension;
        if (path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0)
            chosen = &f;
    }
    if (!chosen)
        return "no encoder for the extension of " + path;
    const AVCodec *encoder = avcodec_find_encoder_by_name(chosen->encoder);
    if (!encoder)
        return std::string("FFmpeg has no encoder ") + chosen->encoder;

    Writer w;
    int rc = avformat_alloc_output_context2(&w.format, nullptr, chosen->muxer, path.c_str());
    if (rc < 0)
        return "muxer " + std::string(chosen->muxer) + ": " + avError(rc);
    // Bit-exact output keeps library versions out of the files, so rebuilds give identical bytes.
    w.format->flags |= AVFMT_FLAG_BITEXACT;
    av_dict_set(&w.format->metadata, "title", title.c_str(), 0);
    av_dict_set(&w.format->metadata, "artist", artist.c_str(), 0);

    w.stream = avformat_new_stream(w.format, nullptr);
    w.codec = avcodec_alloc_context3(encoder);
    w.codec->sample_rate = signal.rate;
    w.codec->sample_fmt = chosen->sampleFormat;
    av_channel_layout_default(&w.codec->ch_layout, signal.channels);
    w.codec->time_base = AVRational{1, signal.rate};
    w.codec->flags |= AV_CODEC_FLAG_BITEXACT;
    if (chosen->bitRate)
        w.codec->bit_rate = chosen->bitRate;
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(w.codec, encoder, nullptr)) < 0)
        return std::string("encoder ") + chosen->encoder + ": " + avError(rc);
    if ((rc = avcodec_parameters_from_context(w.stream->codecpar, w.codec)) < 0)
        return avError(rc);
    w.stream->time_base = w.codec->time_base;
    if ((rc = avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return "cannot create " + path + ": " + avError(rc);
    w.opened = true;
    if ((rc = avformat_write_header(w.format, nullptr)) < 0)
        return "header: " + avError(rc);

    const bool anySize = w.codec->frame_size == 0
        || (encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const int block = anySize ? 4096 : w.codec->frame_size;
    const bool shortLast = anySize || (encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    for (size_t at = 0; at < signal.frames(); at += size_t(block)) {
        const int count = int(std::min<size_t>(size_t(block), signal.frames() - at));
        av_frame_unref(w.frame);
        w.frame->nb_samples = shortLast ? count : block;
        w.frame->format = w.codec->sample_fmt;
        w.frame->sample_rate = signal.rate;
        av_channel_layout_copy(&w.frame->ch_layout, &w.codec->ch_layout);
        if ((rc = av_frame_get_buffer(w.frame, 0)) < 0)
            return avError(rc);
        fillFrame(w.frame, signal, at, count);
        w.frame->pts = int64_t(at);
        if ((rc = avcodec_send_frame(w.codec, w.frame)) < 0 || (rc = w.drain()) < 0)
            return "encoding: " + avError(rc);
    }
    if ((rc = avcodec_send_frame(w.codec, nullptr)) < 0 || (rc = w.drain()) < 0)
        return "flushing: " + avError(rc);
    if ((rc = av_write_trailer(w.format)) < 0)
        return "trailer: " + avError(rc);
    return {};
}
