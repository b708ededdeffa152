#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <optional>

// The measured level of each sound heard with level matching on, remembered by its file (path,
// size, modification time): in memory for the run, and across runs in a small cache file with
// one line per file, newest last. A file that changed is measured again; the cache keeps at most
// `limit` files and forgets the oldest, so its size does not grow with the library.
// The object lives on the main thread; reading the file is a function of its own so it can run
// on a worker.
class PreviewLevels {
public:
    // What the overview's decode measured: none for silence, or for a sound too long to measure.
    struct Level {
        std::optional<double> loudness;   // LUFS
        std::optional<double> truePeak;   // dBTP
        bool operator==(const Level &) const = default;
    };
    // A file as it is now. Text, so that one hash lookup answers.
    using Key = QString;
    using Entries = QHash<Key, Level>;

    static constexpr qsizetype kDefaultLimit = 20000;
    // The most of the cache file that is read: its newest 16 MiB. The kept 20,000 lines take
    // about 2.6 MB at the usual path lengths, so this leaves room for paths six times as long
    // and for a run's appended lines, while a file grown by other means costs a bounded read.
    static constexpr qint64 kFileBoundBytes = 16LL * 1024 * 1024;
    // What the meters can give: the loudness is gated at -70 LUFS, and a true peak lies at most
    // some tens of dB below it. The top leaves room for float sources far beyond full scale.
    static constexpr double kLowestLoudness = -70.0;
    static constexpr double kLowestTruePeak = -150.0;
    static constexpr double kHighestLevel = 100.0;

    // $XDG_CACHE_HOME/app.kelvarion.bramvault/levels.tsv
    static QString standardFile();
    // The key of `path` as the file is now; none when it cannot be looked at.
    static std::optional<Key> keyOf(const QString &path);

    explicit PreviewLevels(QString file = standardFile(), qsizetype limit = kDefaultLimit);

    std::optional<Level> find(const Key &key) const;
    // Remembers a measurement and appends it to the file (a path holding a line break stays in
    // memory only).
    void remember(const Key &key, const Level &level);
    // Takes what the file held; what was measured in this run meanwhile wins.
    void adopt(Entries entries);

    const QString &file() const { return m_file; }
    qsizetype limit() const { return m_limit; }
    qsizetype size() const { return m_entries.size(); }

    // Reads the cache file (a later line for a key wins), keeping the newest `limit` entries.
    // Only a regular file is read, and only its last kFileBoundBytes; a line whose values are not
    // numbers a measurement can give is skipped. When the file holds more lines than it needs
    // (repeated keys, more than `limit` files, skipped lines) it is written again with only
    // those entries; a link, FIFO or device in its place is replaced by an empty file, never
    // opened. Blocking: call it off the main thread.
    static Entries readFile(const QString &file, qsizetype limit);

private:
    QString m_file;
    qsizetype m_limit;
    Entries m_entries;
};
