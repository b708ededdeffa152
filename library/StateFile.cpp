#include "StateFile.h"

#include "StateCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        // strerror's text, without its static buffer: this runs on the writer thread.
        return qt_error_string(failure == EEXIST ? ENOTDIR : failure);
    }
    return std::nullopt;
}

std::optional<QString> StateFile::write(const QString &store, const AudioState &state)
{
    const QString folder = QFileInfo(store).absolutePath();
    if (std::optional<QString> failure = makePrivateFolder(folder))
        return failure;

    QString error;
    const QByteArray bytes = encodeState(state, &error);
    if (bytes.isEmpty())
        return error;

    QSaveFile file(store);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString description = file.errorString();
        file.cancelWriting();
        return description;
    }
    if (!file.commit())
        return file.errorString();
    syncFolder(folder);
    return std::nullopt;
}
