#pragma once

#include "AudioState.h"
#include "StoreJournal.h"

#include <QString>
#include <optional>

// Where the store's files stand: library.json's journal generation and how much of the journal
// belongs to the state. library.json plus the journal's first `journalBytes` bytes is that state.
struct StorePosition {
    // Empty while library.json names no journal (none written yet, or an older version's file).
    QString generation;
    // 0 while there is no journal for it.
    qint64 journalBytes = 0;

    bool operator==(const StorePosition &) const = default;
};

// How the writer thread stores a change: its delta appended to the journal, or, when that is not
// possible or not worth it, the whole state folded into a new library.json with an empty journal.
// Used by one thread at a time (the save queue's writer), after resume() on the owning one.
class StoreWriter {
public:
    struct Limits {
        // A journal past this size is folded after the change that made it so.
        qint64 foldAtBytes = qint64(32) << 20;
        // A change larger than both of these is written as a fold: as cheap as appending it, and
        // the journal stays short.
        qint64 wholeAboveBytes = qint64(1) << 20;
        double wholeAboveShare = 0.25;   // of library.json
    };

    struct Outcome {
        std::optional<QString> failure;
        // Bytes written to the journal or to library.json.
        qint64 bytes = 0;
        bool folded = false;
        StorePosition position;
        // The journal holds changes (or a tail to cut) that a fold would take in.
        bool holdsChanges = false;
    };

    explicit StoreWriter(QString store);

    void setLimits(const Limits &limits) { m_limits = limits; }
    // What the load found: library.json's generation and size, and the journal it replayed, if
    // that is the one to go on with (its changes are in the state in force). `libraryIsState`: the
    // state in force is library.json alone, so a new journal may start on it; false when the load
    // changed the state (or dropped a journal it could not read), which the next write then folds.
    void resume(const QString &generation, qint64 libraryBytes, const StoreJournal::Replay *journal, bool libraryIsState);

    // Stores the change from `before` (the state in force, which the files hold) to `after`.
    Outcome write(const AudioState &before, const AudioState &after);
    // Writes `state` as a new library.json and starts its empty journal.
    Outcome fold(const AudioState &state);

    bool holdsChanges() const { return m_journal.holdsAnything(); }
    bool pastLimit() const { return m_journal.usable() && m_journal.length() > m_limits.foldAtBytes; }
    StorePosition position() const;

private:
    Outcome outcome(std::optional<QString> failure, qint64 bytes, bool folded) const;

    const QString m_store;
    const QString m_journalPath;
    Limits m_limits;
    QString m_generation;
    qint64 m_libraryBytes = 0;
    // library.json alone holds the state in force.
    bool m_libraryIsState = false;
    StoreJournal::JournalFile m_journal;
};
