#include "AudioInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The audio containers FFmpeg may read. "mov" also covers mp4/m4a/m4b/m4r, "asf" covers WMA.
constexpr const char *kFormatWhitelist = "wav,w64,aiff,mp3,mov,aac,flac,caf,ogg,asf,au";

// Bytes FFmpeg may buffer to fill in stream parameters and to check that 16-bit PCM in WAV is
// really PCM. It probes every demuxer again each time the buffer doubles, so this bound sets
// the cost of the first read: 0.2 ms at 4 KiB, 2 ms at 16 KiB, 18 ms at FFmpeg's default.
constexpr int kProbeSize = 4 * 1024;
// When the extension's demuxer fails, the contents decide among the audio demuxers.
constexpr int kFallbackFormatProbeSize = 64 * 1024;
constexpr int kIoBufferSize = 64 * 1024;
// Opening a local file never takes this long unless something is wrong with it.
constexpr qint64 kOpenTimeoutMs = 10000;

struct ExtensionDemuxer {
    const char *extension;
    const char *demuxer;
};

const ExtensionDemuxer kDemuxers[] = {
    {"wav", "wav"}, {"wave", "wav"}, {"bwf", "wav"},
    {"aif", "aiff"}, {"aiff", "aiff"}, {"aifc", "aiff"},
    {"mp3", "mp3"}, {"aac", "aac"}, {"flac", "flac"}, {"caf", "caf"},
    {"m4a", "mov"}, {"mp4a", "mov"}, {"m4b", "mov"}, {"m4r", "mov"},
    {"ogg", "ogg"}, {"opus", "ogg"}, {"wma", "asf"},
    {"au", "au"}, {"snd", "au"},
};

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString avText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

int readPacket(void *opaque, uint8_t *buffer, int size)
{
    const int fd = *static_cast<int *>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(size));
        if (n > 0)
            return int(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t seekTo(void *opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Playlists, reference movies and the like ask FFmpeg to open further files: never.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

// Filling in stream parameters reads and decodes packets up to `probesize`, which costs more
// than the rest of the open (several times over for PCM). Lossless codecs (PCM, FLAC, ALAC)
// get complete parameters from their headers; only when a header left something open, or
// for lossy codecs whose headers may understate the decoded rate, is it worth it.
bool needsStreamInfo(const AVFormatContext *format)
{
    if (format->ctx_flags & AVFMTCTX_NOHEADER)
        return true;
    bool sawAudio = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        const AVCodecParameters *par = stream->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        sawAudio = true;
        const AVCodecDescriptor *descriptor = avcodec_descriptor_get(par->codec_id);
        const bool lossless = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
        const bool known = par->sample_rate > 0 && par->ch_layout.nb_channels > 0
            && ((stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                || (format->duration != AV_NOPTS_VALUE && format->duration > 0));
        if (!lossless || !known)
            return true;
    }
    return !sawAudio;
}

void quietFFmpeg()
{
    // The program has no log; FFmpeg's warnings about damaged files would only reach stderr.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace

const char *AudioInput::audioDecoderWhitelist()
{
    static const QByteArray names = [] {
        QByteArray list;
        void *at = nullptr;
        while (const AVCodec *c = av_codec_iterate(&at)) {
            if (c->type != AVMEDIA_TYPE_AUDIO || !av_codec_is_decoder(c))
                continue;
            if (!list.isEmpty())
                list += ',';
            list += c->name;
        }
        return list;
    }();
    return names.constData();
}

std::unique_ptr<AudioInput> AudioInput::open(const QString &path, QString *error)
{
    quietFFmpeg();
    std::unique_ptr<AudioInput> input(new AudioInput);
    input->path = path;
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that even a FIFO that slipped past the checks cannot stall the open.
    input->fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (input->fd < 0) {
        setError(error, QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    struct stat info {};
    if (::fstat(input->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        setError(error, QStringLiteral("not a regular file"));
        return nullptr;
    }
    // Reads of a regular file never block; plain blocking reads spare FFmpeg EAGAIN handling.
    ::fcntl(input->fd, F_SETFL, ::fcntl(input->fd, F_GETFL) & ~O_NONBLOCK);

    const QString extension = QFileInfo(path).suffix().toLower();
    const char *demuxer = nullptr;
    for (const ExtensionDemuxer &d : kDemuxers) {
        if (extension == QLatin1String(d.extension))
            demuxer = d.demuxer;
    }
    input->openDeadline = nowMs() + kOpenTimeoutMs;
    QString firstError;
    if (demuxer && input->openWith(demuxer, kProbeSize, &firstError)) {
        input->openDeadline = 0;
        return input;
    }
    // A wrong extension: let the contents choose, still among the audio containers only.
    QString secondError;
    if (input->openWith(nullptr, kFallbackFormatProbeSize, &secondError)) {
        input->openDeadline = 0;
        return input;
    }
    setError(error, firstError.isEmpty() ? secondError : firstError + QStringLiteral("; ") + secondError);
    return nullptr;
}

bool AudioInput::openWith(const char *demuxer, int formatProbeSize, QString *error)
{
    closeFormat();
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        setError(error, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, &fd, readPacket, nullptr, seekTo) : nullptr;
    format = io ? avformat_alloc_context() : nullptr;
    if (!format) {
        if (!io)
            av_free(buffer);
        setError(error, QStringLiteral("out of memory"));
        return false;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->probesize = kProbeSize;
    format->format_probesize = formatProbeSize;
    format->io_open = refuseNestedOpen;
    format->interrupt_callback.callback = &AudioInput::interrupted;
    format->interrupt_callback.opaque = this;

    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "codec_whitelist", audioDecoderWhitelist(), 0);
    const AVInputFormat *chosen = demuxer ? av_find_input_format(demuxer) : nullptr;
    const QByteArray url = QFile::encodeName(path);
    int rc = avformat_open_input(&format, url.constData(), chosen, &options);
    av_dict_free(&options);
    if (rc < 0) {
        // avformat_open_input frees the context on failure; our I/O context stays ours.
        format = nullptr;
        setError(error, avText(rc));
        return false;
    }
    if (needsStreamInfo(format) && (rc = avformat_find_stream_info(format, nullptr)) < 0) {
        setError(error, avText(rc));
        return false;
    }
    rc = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (rc < 0 || !codec) {
        setError(error, rc < 0 ? avText(rc) : QStringLiteral("no decoder"));
        return false;
    }
    audio = format->streams[rc];
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (int(i) != rc)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVCodecParameters *par = audio->codecpar;
    if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) {
        setError(error, QStringLiteral("no sample rate or channels"));
        return false;
    }
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
        length = av_rescale_q(audio->duration, audio->time_base, AVRational{1, par->sample_rate});
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        length = av_rescale(format->duration, par->sample_rate, AV_TIME_BASE);
    if (length <= 0) {
        setError(error, QStringLiteral("no duration"));
        return false;
    }
    return true;
}

void AudioInput::closeFormat()
{
    if (format)
        avformat_close_input(&format);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    audio = nullptr;
    codec = nullptr;
    length = 0;
}

AudioInput::~AudioInput()
{
    closeFormat();
    if (fd >= 0)
        ::close(fd);
}

int AudioInput::interrupted(void *self)
{
    auto *input = static_cast<AudioInput *>(self);
    if (input->aborted.load())
        return 1;
    return input->openDeadline != 0 && nowMs() > input->openDeadline ? 1 : 0;
}

int AudioInput::streamIndex() const
{
    return audio ? audio->index : -1;
}

int AudioInput::sampleRate() const
{
    return audio ? audio->codecpar->sample_rate : 0;
}

int AudioInput::channelCount() const
{
    return audio ? audio->codecpar->ch_layout.nb_channels : 0;
}
