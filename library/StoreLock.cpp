#include "StoreLock.h"

#include "StateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kNoteBytes = 4096;

// The lock file, opened without following a link or blocking on a FIFO in its place; only a
// regular file will do.
int openLockFile(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

StoreLock::StoreLock(const QString &store) : m_path(store + QStringLiteral(".lock"))
{
}

StoreLock::~StoreLock()
{
    unlock();
}

StoreLock::State StoreLock::tryLock()
{
    if (m_fd >= 0)
        return State::held;
    if (StateFile::makePrivateFolder(QFileInfo(m_path).absolutePath()))
        return State::unavailable;
    const int fd = openLockFile(QFile::encodeName(m_path), O_RDWR | O_CREAT);
    if (fd < 0)
        return State::unavailable;
    // O_CLOEXEC above: a program started from here must not carry the lock on after we end.
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int failure = errno;
        ::close(fd);
        return failure == EWOULDBLOCK ? State::heldElsewhere : State::unavailable;
    }
    m_fd = fd;
    return State::held;
}

void StoreLock::unlock()
{
    if (m_fd < 0)
        return;
    // The file stays: removing it would let a third start lock a new file while a second still
    // holds the old one's descriptor.
    ::close(m_fd);
    m_fd = -1;
}

void StoreLock::setNote(const QByteArray &note)
{
    if (m_fd < 0)
        return;
    const QByteArray bounded = note.left(kNoteBytes);
    if (::ftruncate(m_fd, 0) != 0)
        return;
    [[maybe_unused]] const ssize_t written = ::pwrite(m_fd, bounded.constData(), size_t(bounded.size()), 0);
}

QByteArray StoreLock::note() const
{
    const int fd = openLockFile(QFile::encodeName(m_path), O_RDONLY);
    if (fd < 0)
        return {};
    QByteArray bytes(kNoteBytes, Qt::Uninitialized);
    const ssize_t read = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    ::close(fd);
    bytes.truncate(read > 0 ? qsizetype(read) : 0);
    return bytes;
}
