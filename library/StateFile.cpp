#include "StateFile.h"

#include "JsonWriter.h"
#include "StateCoding.h"
#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <functional>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype streamChunkBytes = 4 << 20;

// Writes all of `bytes`; 0, or the errno of the write that failed.
int writeWhole(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// Replaces `target` with what `fill` writes to a descriptor (0, or the errno of the write that
// failed): a complete, synced file beside it, then a rename over it. Every
// step keeps its errno, so that the user reads the real cause (a full disk, a quota, a read-only
// file system); QSaveFile reports a failed write at commit as "Unknown error".
// Returns 0 or the errno; on failure the old file is untouched and the new one removed.
int replaceFile(const QByteArray &target, const std::function<int(int fd)> &fill)
{
    // Like QSaveFile: an existing file must be writable, and keeps its permissions.
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return EISDIR;
        if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
            return errno;
    }
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int failure = 0;
    if (exists && S_ISREG(existing.st_mode) && ::fchmod(fd, existing.st_mode & 07777) != 0)
        failure = errno;
    if (failure == 0)
        failure = fill(fd);
    // A full disk or a quota can show only here, when delayed blocks are allocated.
    if (failure == 0 && ::fdatasync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0 && errno != EINTR)
        failure = errno;
    if (failure == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        failure = errno;
    if (failure != 0)
        ::unlink(temporary.constData());
    return failure;
}

// Makes the rename that replaced the file durable.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::optional<QString> StateFile::makePrivateFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        const int failure = errno;
        struct stat info {};
        if (failure == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return systemErrorText(failure == EEXIST ? ENOTDIR : failure);
    }
    return std::nullopt;
}

std::optional<QString> StateFile::write(const QString &store, const AudioState &state, const QString &journal,
                                        qint64 *written)
{
    const QString folder = QFileInfo(store).absolutePath();
    if (std::optional<QString> failure = makePrivateFolder(folder))
        return failure;

    // The text goes to the file a few megabytes at a time as it is encoded: a million sounds'
    // 700 MB are never held whole beside the state.
    bool unwritable = false;
    qint64 total = 0;
    const auto fill = [&](int fd) {
        int failure = 0;
        JsonWriter writer(streamChunkBytes);
        writer.streamTo(
            [fd, &failure, &total](const char *data, qsizetype size) {
                total += size;
                failure = writeWhole(fd, QByteArray::fromRawData(data, size));
                return failure == 0;
            },
            streamChunkBytes);
        const bool encoded = encodeState(writer, state, journal);
        const bool streamed = writer.finishStream();
        if (!encoded) {
            unwritable = true;
            return EINVAL;
        }
        return streamed ? 0 : failure;
    };

    // A link in the store's place is followed to its file, as QSaveFile does: the link stays.
    const QFileInfo info(store);
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : store;
    if (const int failure = replaceFile(QFile::encodeName(target), fill); failure != 0)
        return unwritable ? unwritableTimeText() : systemErrorText(failure);
    syncFolder(QFileInfo(target).absolutePath());
    if (written)
        *written = total;
    return std::nullopt;
}
