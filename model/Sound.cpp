/*
 * Lists the places where a sound's file may lie and finds the first one that is filled, trying the
 * main path before the alternates.
 */
#include "Sound.h"

#include <QFile>
#include <sys/stat.h>

QStringList Sound::paths() const
{
    QStringList result;
    result.reserve(1 + alternates.size());
    result.append(path);
    result.append(alternates);
    return result;
}

QString Sound::existingPath() const
{
    // lstat: any file-system object counts, a dangling symbolic link included.
    const auto exists = [](const QString &candidate) {
        struct stat info {};
        return !candidate.isEmpty() && ::lstat(QFile::encodeName(candidate).constData(), &info) == 0;
    };
    if (exists(path))
        return path;
    for (const QString &alternate : alternates) {
        if (exists(alternate))
            return alternate;
    }
    // Nothing was found, so a returned path is no proof that a file exists.
    return path;
}
