#pragma once

#include "AudioState.h"
#include "Category.h"
#include "Classification.h"
#include "FileReading.h"
#include "FileStamp.h"
#include "FileStamps.h"
#include "FutureSightings.h"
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
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class ReadAhead;
class ScanHelpers;
struct EntryLook;

// One scan pass over a list of folders, working on a private copy of the library.
// Created once per pass, run once on the pass's own thread, then dropped.
// Implemented across AudioScanner.cpp (construction, run), AudioScannerWalk.cpp (folder walk),
// AudioScannerStamps.cpp (stamps, digests), AudioScannerInspection.cpp and CategoryInference.cpp;
// the classification decision itself is Classification's.
// The walk runs on the pass's thread. Helper threads (ScanHelpers) look up a folder's entries from
// its far end (ListingLooks) and read files' contents ahead (ReadAhead), but every result is
// applied on the pass's thread in walk order, so that reports, ids and merges are those of a pass
// that does everything itself, one file after the other.
class AudioScanner {
public:
    // The 20 accepted extensions, lower case.
    static const QStringList extensions;

    AudioScanner(ScanRequest request, const AudioState &snapshot, QList<Category> categories, QString downloads);
    ~AudioScanner();

    // Threads that look up and read files during `run`, the pass's own included; 1 does everything
    // on the pass's thread as each file's turn comes. Set before `run`; the default uses two cores
    // where there are two.
    void setWorkers(int workers) { m_workers = std::max(workers, 1); }
    static int defaultWorkers();

    // The pass's stop request and count of files begun, shared with the pass's owner; set before
    // `run`. Without one the scanner keeps its own, which nothing stops.
    void setControl(std::shared_ptr<PassControl> control) { m_control = std::move(control); }

    // Walks the folders, inspects every accepted file and returns the new picture of the library.
    // `progress` is called on the calling thread with the count of files looked at, every 25 files.
    // Every thread of the pass checks the stop request before each file; once it is set, `run`
    // returns as soon as the file in hand is done, with an empty output, and stopped() says so.
    ScanOutput run(const std::function<void(qint64)> &progress);
    bool stopped() const { return m_stopped; }

    // The category guessed from a file name without its extension.
    QString inferCategory(const QString &name) const;
    // The category of the file-name keyword table's first row that matches `name` and names a
    // category the pass holds; nothing when no row does.
    std::optional<QString> nameTableCategory(const QString &name) const;
    // Where a file goes when nothing says where it belongs.
    QString fallbackCategory() const;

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

    // What the walk met, applied in walk order: a file to inspect, or a line about a folder.
    struct WalkedFile {
        Entry entry;
        QString ext;
        QString source;
        bool valid = true;
        bool readAhead = false;  // its reading is queued in m_readAhead
    };
    struct FolderLine {
        QString path;
        QString message;
    };
    using Walked = std::variant<WalkedFile, FolderLine>;
    // Walked entries waiting for their turn while files are read ahead.
    static constexpr std::size_t readAheadWindow = 64;
    // Folders with fewer entries are looked up by the walk alone: waking a helper costs more.
    static constexpr std::size_t sharedListing = 16;

    void walkFolder(const QString &folder, const QString &source, const Progress &progress);
    void walkDirectory(int fd, const QByteArray &prefix, bool validPrefix, const QString &source,
                       const Progress &progress);
    void walkChildren(int fd, const std::vector<Child> &children, const QByteArray &prefix, bool validPrefix,
                      const QString &source, const Progress &progress);
    // Called on helper threads too: reads nothing but the file system and what the pass began with.
    EntryLook lookUp(int fd, const Child &child, const QByteArray &prefix, bool validPrefix) const;
    RecordVerdict verdict(const QString &path, const FileStamp &stamp, const QHash<QString, ScanRecord> &records,
                          const QHash<QString, QString> &paths) const;
    void countFile(EntryLook look, const QString &source, const Progress &progress);
    void failLine(const QString &path, const QString &message);
    void folderLine(const QString &path, const QString &message);
    bool worthReadingAhead(const Entry &entry) const;
    void applyWalked(bool all, const Progress &progress);
    void apply(Walked walked, const Progress &progress);
    void applyFile(WalkedFile &file, const Progress &progress);
    QString sourceLabel(const QString &folder) const;
    QHash<QString, Sound> &items();
    QStringList &order();
    QHash<QString, QString> &paths();

    void inspect(const Entry &entry, const QString &ext, const QString &source);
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
    QList<Category> m_categories;
    AudioSettings m_settings;
    QString m_downloads;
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
    QSet<QString> m_seen;
    QSet<QByteArray> m_seenUnreadable;
    int m_workers = defaultWorkers();
    bool m_rulesReadMetadata = false;
    // The primary paths of sounds whose folder is not known yet (a library kept before folders
    // were): an unchanged file among them fills it in. Empty once every folder is known, so a
    // rescan of such a library looks no sound up.
    QSet<QString> m_pathsWithoutFolder;
    QSet<QString> m_sharedTexts;
    std::deque<Walked> m_walked;
    std::shared_ptr<PassControl> m_control = std::make_shared<PassControl>();
    bool m_stopped = false;
    // Declared in this order so that the helpers, whose tasks refer to the read-ahead, stop first.
    std::unique_ptr<ReadAhead> m_readAhead;
    std::unique_ptr<ScanHelpers> m_helpers;
};
