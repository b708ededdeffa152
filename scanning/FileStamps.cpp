/*
 * Turns a file into a stamp (size, times, sorted tags) and its content into a hex SHA-256 text. A
 * stamp starts from statx data, fetched by read or handed to fromStatx, and then takes its tags
 * from an extended attribute. Hashing opens the file separately, so a digest and a stamp describe
 * the file at different moments. Failures come back as error text in the result, while unreadable
 * tags simply count as none. The calls share one process-wide flag and one algorithm object, plus
 * a hashing buffer per thread.
 */
#include "FileStamps.h"

#include "CodePoints.h"
#include "SystemErrorText.h"

#include <openssl/evp.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *tagAttribute = "user.xdg.tags";
constexpr size_t chunkSize = 1 << 20;

Date dateOf(const struct statx_timestamp &t)
{
    return dateFromUnix(t.tv_sec, t.tv_nsec);
}

// getxattrat (Linux 6.13): reads an attribute relative to a directory descriptor, sparing the
// walk a lookup of the whole path for every file. Older kernels answer ENOSYS.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

// Argument block the raw system call reads; the buffer address travels as a 64-bit integer, and
// the size of the struct is passed along with it.
struct XattrArgs {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

// Cleared at the first ENOSYS and not set again. Relaxed order is enough: a thread that still sees
// true just makes one more failing call.
std::atomic<bool> haveGetxattrat{true};

// Returns the value's length, or -1 with errno set, as lgetxattr does; size 0 asks for the length
// alone. When dirFd and name are given, they must denote the same file as path, since either route
// may answer.
ssize_t readTagValue(const QByteArray &path, int dirFd, const char *name, char *buffer, size_t size)
{
    if (dirFd >= 0 && name && haveGetxattrat.load(std::memory_order_relaxed)) {
        XattrArgs args{reinterpret_cast<std::uint64_t>(buffer), std::uint32_t(size), 0};
        const long n = ::syscall(SYS_getxattrat, dirFd, name, AT_SYMLINK_NOFOLLOW, tagAttribute, &args, sizeof args);
        if (n >= 0 || (errno != ENOSYS && errno != EINVAL))
            return ssize_t(n);
        // EINVAL falls back for this call only, whereas ENOSYS turns the system call off for the
        // whole process.
        if (errno == ENOSYS)
            haveGetxattrat.store(false, std::memory_order_relaxed);
    }
    return ::lgetxattr(path.constData(), tagAttribute, buffer, size);
}

struct DigestContext {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

// Fetched once: an implicit fetch on every init costs more than hashing a small file.
const EVP_MD *sha256Algorithm()
{
    static EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md ? md : EVP_sha256();
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Date FileStamps::now()
{
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return dateFromUnix(ts.tv_sec, ts.tv_nsec);
}

QStringList FileStamps::tags(const QByteArray &path, int dirFd, const char *name)
{
    char small[256];
    QByteArray value;
    const ssize_t first = readTagValue(path, dirFd, name, small, sizeof small);
    if (first >= 0) {
        if (first == 0)
            return {};
        value = QByteArray(small, first);
    } else {
        // Only ERANGE means that a longer value exists; a missing attribute or any other error
        // gives no tags.
        if (errno != ERANGE)
            return {};
        // Larger than the buffer, or grown since: ask for its size and try again.
        for (int attempt = 0; attempt < 8 && value.isEmpty(); ++attempt) {
            const ssize_t needed = readTagValue(path, dirFd, name, nullptr, 0);
            if (needed <= 0)
                return {};
            // The value can change between the two calls: one that grew past the spare byte gives
            // ERANGE and another attempt, one that shrank is truncated to n.
            QByteArray buffer(needed + 1, Qt::Uninitialized);
            const ssize_t n = readTagValue(path, dirFd, name, buffer.data(), size_t(buffer.size()));
            if (n >= 0) {
                buffer.truncate(n);
                value = buffer;
                if (value.isEmpty())
                    return {};
            } else if (errno != ERANGE) {
                return {};
            }
        }
    }
    // Some writers store a terminating NUL with the text.
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0)
        value.truncate(nul);
    if (value.isEmpty())
        return {};
    QStringList list;
    for (const QString &piece : QString::fromUtf8(value).split(QLatin1Char(','))) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            list.append(tag);
    }
    // Sorted, so the order in which tags were written makes no difference: "b, a,," gives a, b.
    // Repeated tags stay.
    std::sort(list.begin(), list.end(), &CodePoints::less);
    return list;
}

StampResult FileStamps::fromStatx(const struct statx &info, const QByteArray &path, int dirFd, const char *name)
{
    // Neither a stamp nor an error: the path exists but is no regular file, symbolic links
    // included when the data comes from read.
    if (!S_ISREG(info.stx_mode))
        return {};
    if (!(info.stx_mask & STATX_SIZE) || !(info.stx_mask & STATX_MTIME))
        return {};
    FileStamp stamp;
    stamp.size = std::int64_t(info.stx_size);
    stamp.modified = dateOf(info.stx_mtime);
    // Not every filesystem reports a birth time, so its absence does not reject the stamp.
    if (info.stx_mask & STATX_BTIME)
        stamp.created = dateOf(info.stx_btime);
    stamp.tags = tags(path, dirFd, name);
    return {stamp, std::nullopt};
}

StampResult FileStamps::read(const QByteArray &path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0)
        return {std::nullopt, systemErrorText(errno)};
    return fromStatx(info, path);
}

DigestResult FileStamps::sha256(const QByteArray &path)
{
    Descriptor file;
    // Non-blocking and no symbolic links: a FIFO put in a file's place must not hang the pass.
    file.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0)
        return {std::nullopt, systemErrorText(errno)};
    struct stat info {};
    // Checks the opened descriptor rather than the path, so the type belongs to the very file
    // being hashed.
    if (::fstat(file.fd, &info) != 0)
        return {std::nullopt, systemErrorText(errno)};
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, systemErrorText(EINVAL)};
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    DigestContext digest;
    if (!digest.ctx || EVP_DigestInit_ex(digest.ctx, sha256Algorithm(), nullptr) != 1)
        return {std::nullopt, systemErrorText(ENOMEM)};
    // Reused by later calls on the same thread, sparing an allocation per file.
    thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunkSize]);
    for (;;) {
        size_t filled = 0;
        // A chunk is a full MiB unless the file ends: short reads are topped up.
        while (filled < chunkSize) {
            const ssize_t n = ::read(file.fd, buffer.get() + filled, chunkSize - filled);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return {std::nullopt, systemErrorText(errno)};
            }
            if (n == 0)
                break;
            filled += size_t(n);
        }
        // Reached with nothing read for an empty file, or after a size that is an exact multiple
        // of the chunk: 2 MiB takes two full rounds and a third that ends here.
        if (filled == 0)
            break;
        EVP_DigestUpdate(digest.ctx, buffer.get(), filled);
        if (filled < chunkSize)
            break;
    }
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(digest.ctx, bytes, &length);
    static const char hex[] = "0123456789abcdef";
    // Two lowercase digits per byte, high half first: 0xAF becomes "af", and the 32 bytes of
    // SHA-256 become 64 characters.
    QString text(qsizetype(length) * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (unsigned int i = 0; i < length; ++i) {
        *out++ = QLatin1Char(hex[bytes[i] >> 4]);
        *out++ = QLatin1Char(hex[bytes[i] & 0xF]);
    }
    return {text, std::nullopt};
}
