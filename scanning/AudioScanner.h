#pragma once

#include "AudioState.h"
#include "Category.h"
#include "Classification.h"
#include "FileStamp.h"
#include "FileStamps.h"
#include "FutureSightings.h"
#include "ScanOutput.h"
#include "ScanRequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// One scan pass over a list of folders, working on a private copy of the library.
// Created once per pass, run once on the pass's own thread, then dropped.
// Implemented across AudioScanner.cpp (construction, run), AudioScannerWalk.cpp (folder walk),
// AudioScannerStamps.cpp (stamps, digests), AudioScannerInspection.cpp and CategoryInference.cpp;
// the classification decision itself is Classification's.
class AudioScanner {
public:
    // The 19 accepted extensions, lower case.
    static const QStringList extensions;

    AudioScanner(ScanRequest request, const AudioState &snapshot, QList<Category> categories, QString downloads);

    // Walks the folders, inspects every accepted file and returns the new picture of the library.
    // `progress` is called on the calling thread with the count of files looked at, every 25 files.
    ScanOutput run(const std::function<void(qint64)> &progress);

    // The category guessed from a file name without its extension.
    QString inferCategory(const QString &name) const;

    // A file met by the walk: its path (text and bytes) and the stamp fetched while walking.
    struct Entry {
        QString path;
        QByteArray bytes;
        std::optional<StampResult> prefetched;
    };

    // The file's stamp; without `fresh` the values fetched by the walk are used when there are any.
    StampResult stamp(const Entry &entry, bool fresh) const;
    StampResult stamp(const QString &path) const;
    static DigestResult sha256(const QString &path);
    // The digest of `path` whose stamp is `stamp`: from the working records while the stamp holds,
    // else computed and remembered (revision -1). Nothing when the file cannot be read or moved.
    std::optional<QString> cachedDigest(const QString &path, const FileStamp &stamp);

    const QHash<QString, ScanRecord> &records() const { return m_records; }

    // Future-dated files put off by earlier automatic passes; set before `run`. After `run`, the
    // sightings still open: those given, updated for every file this pass looked at.
    void setFutureSightings(FutureSightings sightings) { m_sightings = std::move(sightings); }
    const FutureSightings &futureSightings() const { return m_sightings; }

    // Young-file and decoder-grace thresholds of automatic passes, in seconds.
    static constexpr double youngSeconds = 2.0;
    static constexpr double decoderGraceSeconds = 8.0;

    // One entry of a folder listing: its name and the type the listing gave.
    struct Child {
        QByteArray name;
        unsigned char type;
    };

    // Why inspecting a file stopped: busy (still being written) or failed with a message.
    struct Failure {
        bool busy = false;
        QString message;
    };

private:
    static bool searchable(int fd);
    using Progress = std::function<void(qint64)>;

    void walkFolder(const QString &folder, const QString &source, const Progress &progress);
    void walkDirectory(int fd, const QByteArray &prefix, bool validPrefix, const QString &source,
                       const Progress &progress);
    void walkChildren(int fd, const std::vector<Child> &children, const QByteArray &prefix, bool validPrefix,
                      const QString &source, const Progress &progress);
    void countFile(const QString &path, const QByteArray &bytes, bool valid, const QString &ext,
                   const QString &source, std::optional<StampResult> prefetched, const Progress &progress);
    void failLine(const QString &path, const QString &message);
    QString sourceLabel(const QString &folder) const;

    void inspect(const Entry &entry, const QString &ext, const QString &source);
    std::optional<Failure> classify(const Entry &entry, const QString &ext, const QString &source,
                                    std::optional<FileStamp> &known);
    void mergeInto(const QString &targetId, const QString &path, const std::optional<QString> &existingId,
                   const FileStamp &first, const QString &digest);
    bool leftItsSound(const QString &path, const Sound &existing, const FileStamp &first, const QString &digest);
    Classification::Input classificationInput(const QString &path, const QString &ext, const FileStamp &first,
                                              const std::optional<ScanRecord> &old,
                                              const std::optional<Sound> &current) const;
    void handleFailure(const QString &path, const std::optional<FileStamp> &known, const Failure &failure);
    std::optional<Failure> steady(const Entry &entry, const FileStamp &first) const;
    std::optional<QString> duplicate(const QString &path, const FileStamp &stamp, const QString &digest,
                                     const std::optional<QString> &excluding);
    void detach(const QString &path, const QString &soundId);
    void addToBucket(std::int64_t size, const QString &path);
    void buildBuckets();
    ScanRecord plainRecord(const FileStamp &stamp, const QString &digest) const;
    double age(const QString &path, const FileStamp &stamp, const std::optional<ScanRecord> &old);

    ScanRequest m_request;
    QList<Category> m_categories;
    AudioSettings m_settings;
    QString m_downloads;
    QHash<QString, Sound> m_items;
    QStringList m_order;
    QHash<QString, QString> m_paths;
    QHash<QString, ScanRecord> m_records;
    // The records as the pass found them, before inspection and the digest cache changed any.
    QHash<QString, ScanRecord> m_startRecords;
    // Duplicate candidates by size. The snapshot's sizes are read on first need, so that a pass
    // over unchanged files never touches the snapshot's other paths.
    QHash<std::int64_t, QSet<QString>> m_buckets;
    QStringList m_bucketSeeds;
    bool m_bucketsBuilt = false;
    ScanReport m_report;
    bool m_retry = false;
    FutureSightings m_sightings;
    QSet<QString> m_seen;
    QSet<QByteArray> m_seenUnreadable;
};
