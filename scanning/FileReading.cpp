#include "FileReading.h"

#include "AudioMetadata.h"
#include "AudioPreview.h"

FileReading FileReading::read(const QString &path, bool withMetadata)
{
    FileReading reading;
    reading.previews = canPreview(path);
    if (!*reading.previews)
        return reading;
    reading.digest = FileStamps::sha256(path.toUtf8());
    if (withMetadata && reading.digest->digest)
        reading.metadata = ::metadata(path);
    return reading;
}
