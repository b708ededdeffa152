#include "AudioInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <vector>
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
    {"ogg", "ogg"}, {"oga", "ogg"}, {"opus", "ogg"}, {"wma", "asf"},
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

bool readAt(int fd, qint64 offset, unsigned char *buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, off_t(offset) + off_t(done));
        if (n > 0)
            done += size_t(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

quint32 word(const unsigned char *p, bool bigEndian)
{
    return bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                     : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

// Where a RIFF/WAVE or AIFF file's chunks end. Field recorders preallocate their files and
// leave zeros after the last chunk; FFmpeg's demuxers look for further chunks there, eight
// bytes at a time, over the whole tail (when opening, and again at the end of the sound
// data), which takes minutes for a megabyte and never ends for gigabytes. A chunk name is
// four printable characters, so the first one that is not marks the end of the file's
// contents. Files of other kinds, and those whose chunks cannot be followed (an unknown or
// open-ended data size), keep their whole size. On the way, the first iXML chunk of a WAV is
// noted: where its contents start and the size it states.
qint64 chunksEnd(int fd, qint64 size, qint64 *ixmlAt, quint32 *ixmlStated)
{
    constexpr int kMaxChunks = 100000;
    unsigned char head[12];
    if (size < 12 || !readAt(fd, 0, head, sizeof head))
        return size;
    bool bigEndian = false;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        bigEndian = false;
    else if (std::memcmp(head, "RIFX", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        bigEndian = true;
    else if (std::memcmp(head, "FORM", 4) == 0
             && (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
        bigEndian = true;
    else
        return size;  // RF64 states its sizes elsewhere; other containers have no chunks
    qint64 at = 12;
    for (int i = 0; i < kMaxChunks && at + 8 <= size; ++i) {
        unsigned char chunk[8];
        if (!readAt(fd, at, chunk, sizeof chunk))
            return size;
        for (int k = 0; k < 4; ++k) {
            if (chunk[k] < 0x20 || chunk[k] > 0x7e)
                return at;
        }
        const quint32 length = word(chunk + 4, bigEndian);
        if (std::memcmp(chunk, "iXML", 4) == 0 && *ixmlAt < 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
            *ixmlAt = at + 8;
            *ixmlStated = length;
        }
        const bool data = std::memcmp(chunk, "data", 4) == 0 || std::memcmp(chunk, "SSND", 4) == 0;
        // Writers that stream leave the data size at 0 or all ones: the data runs to the end.
        if (data && (length == 0 || length == 0xffffffffu))
            return size;
        at += 8 + qint64(length) + (length & 1);
    }
    return size;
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
    input->fileSize = qint64(info.st_size);
    input->end = chunksEnd(input->fd, input->fileSize, &input->ixmlAt, &input->ixmlStated);

    const QString extension = QFileInfo(path).suffix().toLower();
    const char *demuxer = nullptr;
    for (const ExtensionDemuxer &d : kDemuxers) {
        if (extension == QLatin1String(d.extension))
            demuxer = d.demuxer;
    }
    input->limitTime(kOpenTimeoutMs);
    QString firstError;
    if (demuxer && input->openWith(demuxer, kProbeSize, &firstError)) {
        input->limitTime(0);
        return input;
    }
    // A wrong extension: let the contents choose, still among the audio containers only.
    QString secondError;
    if (!input->expired() && input->openWith(nullptr, kFallbackFormatProbeSize, &secondError)) {
        input->limitTime(0);
        return input;
    }
    if (input->expired())
        secondError = QStringLiteral("opening took too long");
    setError(error, firstError.isEmpty() ? secondError : firstError + QStringLiteral("; ") + secondError);
    return nullptr;
}

bool AudioInput::openWith(const char *demuxer, int formatProbeSize, QString *error)
{
    closeFormat();
    at = 0;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, this, &AudioInput::readPacket, nullptr,
                                       &AudioInput::seekTo) : nullptr;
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
    // What the header said, before any estimate fills the gaps: for PCM the sound data starts
    // where the demuxer left off.
    const qint64 dataStart = avio_tell(format->pb);
    std::vector<int64_t> headerDurations;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        headerDurations.push_back(format->streams[i]->duration);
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
    const AVRational perFrame{1, par->sample_rate};
    const int64_t stated = headerDurations[size_t(rc)];
    const QByteArray container = format->iformat->name;
    const int bits = av_get_exact_bits_per_sample(par->codec_id);
    const int frameBytes = par->block_align > 0 ? par->block_align : bits * par->ch_layout.nb_channels / 8;
    if (bits > 0 && frameBytes > 0
        && (container == "wav" || container == "w64" || container == "aiff" || container == "caf"
            || container == "au")) {
        // PCM lies in one stretch to the end of the data: what the header claims beyond the
        // bytes actually present was cut off.
        const qint64 present = std::max<qint64>(end - dataStart, 0) / frameBytes;
        length = present;
        if (stated != AV_NOPTS_VALUE && stated > 0)
            length = std::min<qint64>(present, av_rescale_q(stated, audio->time_base, perFrame));
        exact = true;
        if (length <= 0) {
            setError(error, QStringLiteral("no sample data"));
            return false;
        }
        return true;
    }
    // FLAC's STREAMINFO counts every sample; 0 there means unknown.
    exact = container == "flac" && par->codec_id == AV_CODEC_ID_FLAC && stated != AV_NOPTS_VALUE && stated > 0;
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
        length = av_rescale_q(audio->duration, audio->time_base, perFrame);
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        length = av_rescale(format->duration, par->sample_rate, AV_TIME_BASE);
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
    exact = false;
}

AudioInput::~AudioInput()
{
    closeFormat();
    if (fd >= 0)
        ::close(fd);
}

void AudioInput::limitTime(qint64 ms)
{
    deadline.store(ms > 0 ? nowMs() + ms : 0);
}

bool AudioInput::expired() const
{
    if (aborted.load() || (cancelFlag && cancelFlag->load()))
        return true;
    const qint64 limit = deadline.load();
    return limit != 0 && nowMs() > limit;
}

int AudioInput::interrupted(void *self)
{
    return static_cast<AudioInput *>(self)->expired() ? 1 : 0;
}

// FFmpeg does not ask the interrupt callback inside every demuxer loop, so the I/O callbacks
// enforce the time limit themselves.
int AudioInput::readPacket(void *self, uint8_t *buffer, int size)
{
    auto *input = static_cast<AudioInput *>(self);
    if (input->expired())
        return AVERROR_EXIT;
    const qint64 left = input->end - input->at;
    if (left <= 0)
        return AVERROR_EOF;
    const size_t wanted = size_t(std::min<qint64>(size, left));
    for (;;) {
        const ssize_t n = ::pread(input->fd, buffer, wanted, off_t(input->at));
        if (n > 0) {
            input->at += n;
            return int(n);
        }
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t AudioInput::seekTo(void *self, int64_t offset, int whence)
{
    auto *input = static_cast<AudioInput *>(self);
    // The size is the one taken when the file was opened: asking the system again on every
    // call made demuxers that ask per chunk pay a system call per eight bytes.
    if (whence & AVSEEK_SIZE)
        return input->end;
    if (input->expired())
        return AVERROR_EXIT;
    int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        target = input->at + offset;
        break;
    case SEEK_END:
        target = input->end + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    input->at = target;
    return target;
}

QByteArray AudioInput::ixmlChunk(qsizetype limit) const
{
    if (ixmlAt < 0 || limit <= 0)
        return {};
    // The stated size is only a claim: the file may end sooner (cut or lying), and a chunk of
    // megabytes is not text anyone wrote by hand.
    const qint64 present = std::max<qint64>(fileSize - ixmlAt, 0);
    const qint64 wanted = std::min<qint64>({qint64(ixmlStated), present, qint64(limit)});
    QByteArray bytes(qsizetype(wanted), Qt::Uninitialized);
    qint64 done = 0;
    while (done < wanted) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(wanted - done), off_t(ixmlAt + done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            break;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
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
