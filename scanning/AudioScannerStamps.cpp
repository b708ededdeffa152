/*
 * Reads stamps and digests of files, and spares hashing a file again while its record holds a
 * digest under the same stamp.
 */
#include "AudioScanner.h"

StampResult AudioScanner::stamp(const Entry &entry, bool fresh) const
{
    if (!fresh && entry.prefetched)
        return *entry.prefetched;
    return FileStamps::read(entry.bytes);
}

StampResult AudioScanner::stamp(const QString &path) const
{
    return FileStamps::read(path.toUtf8());
}

DigestResult AudioScanner::sha256(const QString &path)
{
    return FileStamps::sha256(path.toUtf8());
}

std::optional<QString> AudioScanner::cachedDigest(const QString &path, const FileStamp &stamp)
{
    const auto found = m_records.constFind(path);
    if (found != m_records.cend() && found->stamp == stamp && found->digest)
        return found->digest;

    const DigestResult computed = sha256(path);
    if (!computed.digest)
        return std::nullopt;
    // The file must not have moved while it was read.
    const StampResult after = this->stamp(path);
    // Compared with the caller's stamp, taken before the hashing; on a mismatch the digest may
    // belong to other contents, so the records stay untouched.
    if (!after.stamp || !(*after.stamp == stamp))
        return std::nullopt;

    ScanRecord record;
    record.stamp = stamp;
    record.digest = computed.digest;
    record.revision = -1;
    // The insert below replaces the whole record, so the category and tags already found are
    // carried over, or they would be lost.
    const auto previous = m_records.constFind(path);
    if (previous != m_records.cend()) {
        record.baseCategory = previous->baseCategory;
        record.derivedTags = previous->derivedTags;
    }
    m_records.insert(path, record);
    m_touchedRecords.insert(path);
    return computed.digest;
}
