#pragma once

#include "AudioState.h"
#include "Category.h"
#include "FileInspection.h"
#include "FolderWalk.h"
#include "FutureSightings.h"
#include "PassControl.h"
#include "ScanOutput.h"
#include "ScanRequest.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class ReadAhead;
class ScanHelpers;

// One scan pass over a list of folders, working on a private copy of the library.
// Created once per pass, run once on the pass's own thread, then dropped.
// The FolderWalk meets the files, the FileInspection judges each one into the copy; this class
// holds them together in walk order. Helper threads (ScanHelpers) look up a folder's entries from
// its far end (ListingLooks) and read files' contents ahead (ReadAhead), but every result is
// applied on the pass's thread in walk order, so that reports, ids and merges are those of a pass
// that does everything itself, one file after the other.
class AudioScanner : private FolderWalk::Visitor {
public:
    // The 20 accepted extensions, lower case.
    static inline const QStringList &extensions = FolderWalk::extensions;

    using Entry = FileInspection::Entry;
    using Failure = FileInspection::Failure;
    using Child = FolderWalk::Child;

    AudioScanner(ScanRequest request, const AudioState &snapshot, QList<Category> categories, QString downloads);
    ~AudioScanner() override;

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
    QString inferCategory(const QString &name) const { return m_inspection.names().infer(name); }
    // The category of the file-name keyword table's first row that matches `name` and names a
    // category the pass holds; nothing when no row does.
    std::optional<QString> nameTableCategory(const QString &name) const
    {
        return m_inspection.names().fromNameTable(name);
    }
    // Where a file goes when nothing says where it belongs.
    QString fallbackCategory() const { return m_inspection.names().fallback(); }

    // The file's stamp; without `fresh` the values fetched by the walk are used when there are any.
    StampResult stamp(const Entry &entry, bool fresh) const { return m_inspection.stamp(entry, fresh); }
    StampResult stamp(const QString &path) const { return m_inspection.stamp(path); }
    static DigestResult sha256(const QString &path) { return FileInspection::sha256(path); }
    // The digest of `path` whose stamp is `stamp`: from the working records while the stamp holds,
    // else computed and remembered (revision -1). Nothing when the file cannot be read or moved.
    std::optional<QString> cachedDigest(const QString &path, const FileStamp &stamp)
    {
        return m_inspection.cachedDigest(path, stamp);
    }

    const QHash<QString, ScanRecord> &records() const { return m_inspection.records(); }

    // Future-dated files put off by earlier automatic passes; set before `run`. After `run`, the
    // sightings still open: those given, updated for every file this pass looked at.
    void setFutureSightings(FutureSightings sightings) { m_inspection.setFutureSightings(std::move(sightings)); }
    const FutureSightings &futureSightings() const { return m_inspection.futureSightings(); }

    // Young-file and decoder-grace thresholds of automatic passes, in seconds.
    static constexpr double youngSeconds = FileInspection::youngSeconds;
    static constexpr double decoderGraceSeconds = FileInspection::decoderGraceSeconds;

private:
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

    // FolderWalk::Visitor
    void file(EntryLook look) override;
    void folderProblem(const QString &path, const QString &message) override;

    void applyWalked(bool all);
    void apply(Walked walked);
    void applyFile(WalkedFile &file);
    QString sourceLabel(const QString &folder) const;

    FileInspection m_inspection;
    QString m_downloads;
    // The source of the folder being walked, and the progress callback of the running pass.
    QString m_source;
    const Progress *m_progress = nullptr;
    QSet<QString> m_seen;
    QSet<QByteArray> m_seenUnreadable;
    int m_workers = defaultWorkers();
    std::deque<Walked> m_walked;
    std::shared_ptr<PassControl> m_control = std::make_shared<PassControl>();
    bool m_stopped = false;
    // Declared in this order so that the helpers, whose tasks refer to the read-ahead, stop first.
    std::unique_ptr<ReadAhead> m_readAhead;
    std::unique_ptr<ScanHelpers> m_helpers;
};
