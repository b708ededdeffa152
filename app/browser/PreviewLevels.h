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
    // When the file holds more lines than it needs (repeated keys, more than `limit` files) it is
    // written again with only those entries. Blocking: call it off the main thread.
    static Entries readFile(const QString &file, qsizetype limit);

private:
    QString m_file;
    qsizetype m_limit;
    Entries m_entries;
};
