#pragma once

#include "AudioState.h"
#include "Category.h"
#include "Classification.h"
#include "FileReading.h"
#include "FileStamp.h"
#include "FileStamps.h"
#include "FutureSightings.h"
#include "NameCategories.h"
#include "PassControl.h"
#include "RecordVerdict.h"
#include "ScanOutput.h"
#include "ScanRequest.h"
#include "StartVerdicts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The inspection of the files a scan pass meets, one after another in walk order, into a working
// copy of the library: each file's stamp and digest against its record, the wait for files still
// being written, copies merged into one sound, classification, and the report. Made from the
// library's state when the pass begins; its output is the new picture of the library.
// Runs on the pass's thread only.
class FileInspection {
public:
    // Young-file and decoder-grace thresholds of automatic passes, in seconds.
    static constexpr double youngSeconds = 2.0;
    static constexpr double decoderGraceSeconds = 8.0;

    // A file met by the walk: its path (text and bytes), the stamp fetched while walking, what
    // the records said of that stamp when the pass began, and what was read of its content ahead
    // of its turn.
    struct Entry {
        QString path;
        QByteArray bytes;
        std::optional<StampResult> prefetched;
        std::optional<RecordVerdict> recorded;
        std::optional<FileReading> reading;
    };

    // Why inspecting a file stopped: busy (still being written) or failed with a message.
    struct Failure {
        bool busy = false;
        QString message;
    };

    FileInspection(ScanRequest request, const AudioState &snapshot, QList<Category> categories);

    const ScanRequest &request() const { return m_request; }
    const NameCategories &names() const { return m_names; }
    // What the records said when the pass began, for the walk; and the rules' revision.
    const StartVerdicts &startVerdicts() const { return m_startVerdicts; }
    std::int64_t revision() const { return m_settings.revision; }
    // Whether a rule reads files' metadata, so that reading ahead should read it too.
    bool rulesReadMetadata() const { return m_rulesReadMetadata; }
    // The stop request the search for copies checks; none unless set.
    void setControl(const PassControl *control) { m_control = control; }

    // Counts a file as looked at; the count so far.
    qint64 countFile() { return ++m_report.scanned; }
    // Inspects one file the walk met, with the source its folder gives.
    void inspect(const Entry &entry, const QString &ext, const QString &source);
    // A line of the report about a file or folder that could not be inspected or walked.
    void failLine(const QString &path, const QString &message);
    // Whether inspecting the file will read its content, as far as the walk can tell.
    bool worthReadingAhead(const Entry &entry) const;
    // The new picture of the library, once every file has been inspected.
    ScanOutput output();

    // The file's stamp; without `fresh` the values fetched by the walk are used when there are any.
    StampResult stamp(const Entry &entry, bool fresh) const;
    StampResult stamp(const QString &path) const;
    static DigestResult sha256(const QString &path);
    // The digest of `path` whose stamp is `stamp`: from the working records while the stamp holds,
    // else computed and remembered (revision -1). Nothing when the file cannot be read or moved.
    std::optional<QString> cachedDigest(const QString &path, const FileStamp &stamp);

    const QHash<QString, ScanRecord> &records() const { return m_records; }

    // Future-dated files put off by earlier automatic passes, and after the pass the sightings
    // still open: those given, updated for every file this pass looked at.
    void setFutureSightings(FutureSightings sightings) { m_sightings = std::move(sightings); }
    const FutureSightings &futureSightings() const { return m_sightings; }

private:
    RecordVerdict verdict(const QString &path, const FileStamp &stamp, const QHash<QString, ScanRecord> &records,
                          const QHash<QString, QString> &paths) const;
    QHash<QString, Sound> &items();
    QStringList &order();
    QHash<QString, QString> &paths();

    std::optional<AudioFacts> previewed(const Entry &entry) const;
    SoundFacts factsOf(const AudioFacts &read, const QString &path, const std::optional<Sound> &current);
    // The folder of `path` relative to the first requested folder that holds it ("" at its top).
    std::optional<QString> folderOf(const QString &path) const;
    void fillFolder(const QString &path);
    // One string for equal formats, codecs and folders of the sounds a pass makes.
    QString shared(const QString &text);
    DigestResult contentDigest(const Entry &entry) const;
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
    double age(const QString &path, const FileStamp &stamp, bool recordHoldsStamp);

    ScanRequest m_request;
    NameCategories m_names;
    AudioSettings m_settings;
    const PassControl *m_control = nullptr;
    // The sounds by id, made from the snapshot's when a file first needs them (`items()`): a pass
    // over an unchanged library never does.
    QHash<QString, Sound> m_items;
    bool m_itemsBuilt = false;
    // The ids of the sounds in library order, and the sound of each path: made from the snapshot
    // when a file first needs them (`order()`, `paths()`), like the sounds by id.
    QStringList m_order;
    bool m_orderBuilt = false;
    // The snapshot's sounds: the output of a pass that changed no sound when their ids are all
    // different, without building the list again. Any change to a sound sets `m_itemsTouched`.
    QList<Sound> m_snapshotItems;
    bool m_idsUnique = true;
    bool m_itemsTouched = false;
    QHash<QString, QString> m_paths;
    bool m_pathsBuilt = false;
    // Paths whose record the pass changed before their turn (a digest cached while looking for
    // copies): for these, what the records said when the pass began no longer holds.
    QSet<QString> m_touchedRecords;
    QHash<QString, ScanRecord> m_records;
    // The records as the pass found them, before inspection and the digest cache changed any.
    QHash<QString, ScanRecord> m_startRecords;
    // What `m_startRecords` says of each path, with whether the path belonged to a sound: asked
    // by the walk's threads for every file they meet. Never changed during the pass.
    StartVerdicts m_startVerdicts;
    // Duplicate candidates by size. The sizes of the snapshot's paths are read on first need, so
    // that a pass over unchanged files never touches the snapshot's other paths.
    QHash<std::int64_t, QSet<QString>> m_buckets;
    bool m_bucketsBuilt = false;
    ScanReport m_report;
    bool m_retry = false;
    FutureSightings m_sightings;
    bool m_rulesReadMetadata = false;
    // The primary paths of sounds whose folder is not known yet (a library kept before folders
    // were): an unchanged file among them fills it in. Empty once every folder is known, so a
    // rescan of such a library looks no sound up.
    QSet<QString> m_pathsWithoutFolder;
    QSet<QString> m_sharedTexts;
};
