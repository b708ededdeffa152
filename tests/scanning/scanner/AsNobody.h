#pragma once

// Permission failures for tests that run as root.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <unistd.h>

// Root passes every permission check. For the current thread only, a file-system identity of
// "nobody" drops that privilege, so permission failures can be tested as root too.
class AsNobody {
public:
    explicit AsNobody(const QString &folder)
    {
        if (::geteuid() != 0)
            return;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);
        ::setfsgid(65534);
        ::setfsuid(65534);
        m_active = true;
    }
    ~AsNobody()
    {
        if (m_active) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }

private:
    bool m_active = false;
};

// Asked with the thread's own file-system identity, unlike access().
inline bool canOpen(const QString &file)
{
    const int fd = ::open(file.toUtf8().constData(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}
