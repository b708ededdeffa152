/*
 * Opens the file for its preview facts first, and only if that succeeds computes the digest;
 * metadata is copied from those facts once a digest exists.
 */
#include "FileReading.h"

FileReading FileReading::read(const QString &path, bool withMetadata)
{
    FileReading reading;
    reading.facts = previewFacts(path);
    reading.previews = reading.facts.has_value();
    if (!reading.facts)
        return reading;
    reading.digest = FileStamps::sha256(path.toUtf8());
    if (withMetadata && reading.digest->digest)
        reading.metadata = reading.facts->tags;
    return reading;
}
