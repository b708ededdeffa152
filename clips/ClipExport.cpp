#include "ClipExport.h"

#include "AudioBuffer.h"
#include "AudioFile.h"
#include "ClipWav.h"
#include "ReplacingFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A Linux file name holds at most this many bytes.
constexpr qint64 kNameBytes = 255;

ClipResult failure(const QString &why)
{
    ClipResult result;
    result.error = QStringLiteral("无法导出片段：") + why;
    return result;
}

// Names what the clip is made of without putting the user's folders into a file that is
// handed to other programs: a digest of the source file as it is now, the range and the format.
QByteArray sourceDigest(const QString &sourcePath, const ClipWav &wav, qint64 start)
{
    const QByteArray path = QFile::encodeName(QFileInfo(sourcePath).absoluteFilePath());
    struct stat info {};
    ::stat(path.constData(), &info);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("quorl clip 1\n"));
    hash.addData(path);
    hash.addData(QByteArray(1, '\0'));
    const qint64 fields[] = {qint64(info.st_size), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec),
                             start, wav.frames, wav.rate, wav.channels, wav.bits, wav.channelMask};
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(fields), sizeof fields));
    return hash.result().left(16);
}

// The file at `path` is the clip `wav` describes: a regular file (a link, FIFO or device at the
// name is never opened) whose size and every header byte agree. A match is touched, so that the
// trimming, oldest first, counts it as just used.
bool alreadyThere(const QString &path, const ClipWav &wav)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const QByteArray header = wav.header();
    QByteArray read(header.size(), Qt::Uninitialized);
    const bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == wav.fileBytes()
        && ::pread(fd, read.data(), size_t(read.size()), 0) == read.size() && read == header;
    if (same)
        ::futimens(fd, nullptr);
    ::close(fd);
    return same;
}

// Something at `path` that a file cannot be renamed over.
bool folderAt(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

QString clipFileName(const QString &name, qint64 startFrame, qint64 endFrame)
{
    QString clean;
    clean.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            clean.append(c);
            clean.append(name.at(++i));
        } else if (c.isSurrogate()) {
            clean.append(QChar::ReplacementCharacter);
        } else if (c == u'/' || c.category() == QChar::Other_Control) {
            clean.append(u'_');
        } else {
            clean.append(c);
        }
    }
    if (clean.isEmpty())
        clean = QStringLiteral("片段");
    const QString suffix = QStringLiteral(" %1-%2.wav").arg(startFrame).arg(endFrame);
    const qint64 room = kNameBytes - suffix.toUtf8().size();
    if (clean.toUtf8().size() > room) {
        // Cut between whole characters (a letter and its accents, an emoji sequence) only.
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, clean);
        qsizetype keep = 0;
        for (qsizetype at = boundaries.toNextBoundary(); at > 0; at = boundaries.toNextBoundary()) {
            if (clean.left(at).toUtf8().size() > room)
                break;
            keep = at;
        }
        clean.truncate(keep);
    }
    return clean + suffix;
}

ClipResult exportClip(const QString &sourcePath, const QString &displayName, qint64 startFrame, qint64 endFrame,
                      const ClipCache &cache)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(sourcePath);
    if (!file)
        return failure(QStringLiteral("无法读取源文件。"));
    const qint64 start = std::max<qint64>(startFrame, 0);
    const qint64 end = std::min(endFrame, file->length());
    if (end <= start)
        return failure(QStringLiteral("所选范围不在声音之内。"));

    ClipWav wav;
    wav.rate = int(std::lround(file->sampleRate()));
    wav.channels = file->channelCount();
    wav.bits = file->integerBits() == 16 ? 16 : 24;
    wav.channelMask = file->channelMask();
    wav.frames = end - start;
    if (wav.fileBytes() - 8 > qint64(std::numeric_limits<quint32>::max()))
        return failure(QStringLiteral("片段超过 WAV 文件 4 GB 的上限。"));
    wav.source = sourceDigest(sourcePath, wav, start);

    const QString name = displayName.isEmpty() ? QFileInfo(sourcePath).completeBaseName() : displayName;
    const QString path = cache.folder + u'/' + clipFileName(name, start, end);
    ClipResult result;
    result.path = path;
    if (alreadyThere(path, wav)) {
        result.reused = true;
        return result;
    }

    const QString unwritable = QStringLiteral("无法写入缓存文件夹。");
    const QString occupied = QStringLiteral("缓存文件夹中已有同名的文件夹。");
    if (folderAt(path))
        return failure(occupied);
    if (!QDir().mkpath(cache.folder))
        return failure(unwritable);
    ReplacingFile out(cache.folder, QFileInfo(path).fileName());
    if (!out.write(wav.header()))
        return failure(unwritable);

    // A lossless decoder lands on the first frame exactly. A lossy one would settle only some
    // way after a seek (and WMA lands only to the millisecond), so it decodes from the start and
    // the clip holds exactly the frames a preview from the start plays.
    if (file->lossless() && start > 0 && !file->seek(start))
        return failure(QStringLiteral("解码源文件时出错。"));
    AudioBuffer buffer(wav.channels, AudioFile::kBlockFrames);
    QByteArray samples;
    qint64 at = file->position();
    qint64 written = 0;
    while (written < wav.frames) {
        if (!file->read(buffer))
            return failure(QStringLiteral("解码源文件时出错。"));
        if (buffer.frameLength == 0)
            break;
        const qint64 from = std::max<qint64>(start - at, 0);
        const qint64 to = std::min(buffer.frameLength, end - at);
        if (to > from) {
            samples.clear();
            wav.appendSamples(samples, buffer, from, to - from);
            if (!out.write(samples))
                return failure(unwritable);
            written += to - from;
        }
        at += buffer.frameLength;
    }
    if (written != wav.frames)
        return failure(QStringLiteral("源文件在所选范围内提前结束。"));
    if (wav.dataBytes() % 2 && !out.write(QByteArrayView("\0", 1)))
        return failure(unwritable);
    if (!out.commit())
        return failure(folderAt(path) ? occupied : unwritable);
    cache.trim(path);
    return result;
}
