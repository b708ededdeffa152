#include "ReplacingFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Hidden and without the clip suffix: the cache's trimming and a listing of clips skip it, and
// it is short, so it fits beside a name of the full 255 bytes.
QByteArray temporaryName()
{
    return ".part-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace

ReplacingFile::ReplacingFile(const QString &folder, const QString &name)
    : m_folder(QFile::encodeName(folder)), m_target(m_folder + '/' + QFile::encodeName(name))
{
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        m_temporary = m_folder + '/' + temporaryName();
        // O_EXCL makes a fresh file or fails: it never opens what a link points to.
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
}

ReplacingFile::~ReplacingFile()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(m_temporary.constData());
}

bool ReplacingFile::write(QByteArrayView bytes)
{
    if (m_fd < 0 || m_failed)
        return false;
    const char *at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            m_failed = true;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

bool ReplacingFile::commit()
{
    if (m_fd < 0 || m_failed || ::fdatasync(m_fd) != 0)
        return false;
    // rename() replaces the name itself, whatever it is (a regular file, a link, a FIFO, a
    // device), and refuses a folder.
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        return false;
    ::close(m_fd);
    m_fd = -1;
    return true;
}
