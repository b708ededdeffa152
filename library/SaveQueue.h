#pragma once

#include "AudioState.h"
#include "Clock.h"
#include "StoreWriter.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// The store's changes, written one after another by one writer thread, in the order they were made,
// so that encoding and writing a large library never holds the main thread.
// Used from the main thread only; the writer sees nothing but the states it writes.
//
// A change is an edit of the newest state: the state in force with every change still waiting applied,
// so two changes made while a write runs both count. Each change is written as what it changed, appended
// to the journal beside library.json (StoreWriter), and takes effect (becomes the state in force, then is
// reported) only once its own write succeeded. A change that failed or was refused leaves the state in
// force as it was; the changes behind it had been built on it, so their edits run again on the state in
// force before they are written, exactly as if they had been made after the failure.
//
// The journal is folded into a new library.json on the writer thread: after a change that takes it past
// its size limit, when no change came for a while (on the clock given), and when the queue goes, if it
// holds any change.
class SaveQueue : public QObject {
public:
    // Turns a copy of the newest state into the changed one. A returned text refuses the change: it is
    // not written, and fails with that description when its turn comes. Edits are plain functions of
    // the state they get: one may run again (see above).
    using Edit = std::function<std::optional<QString>(AudioState &next)>;
    // Told once whether the change took effect, in the order the changes were made.
    using Done = std::function<void(bool saved)>;
    // Told for every change, before its Done: the failure's description, if any.
    using Reported = std::function<void(const std::optional<QString> &failure)>;
    // Told on the main thread when `state` has become library.json (with an empty journal, at
    // `position`): the state in force at the time, or one a change behind it has since replaced.
    using Folded = std::function<void(const AudioState &state, const StorePosition &position)>;

    // How long without a change before the journal is folded.
    static constexpr int idleFoldMs = 60 * 1000;

    // `state` is the state in force; the queue replaces it as writes succeed, and never outlives it.
    SaveQueue(const QString &store, AudioState &state, Reported reported);
    // Waits until every change made is written (quitting must not lose one); reports nothing more.
    ~SaveQueue() override;

    void submit(Edit edit, Done done);
    // The state the next change is built on.
    const AudioState &newest() const;
    // True while a change waits for its write or is being written.
    bool writing() const { return !m_changes.empty(); }
    // Blocks until every change made so far (and every change their Done makes) is written and reported.
    void waitForWrites();
    // Blocks until the writer thread has nothing left to do: every change written and reported, and
    // every state let go freed. For tools that measure memory.
    void waitUntilIdle()
    {
        waitForWrites();
        m_writer.waitForDone();
    }
    // Lets go of `state` on the writer thread: freeing a million sounds takes longer than a frame.
    void dispose(AudioState &&state);

    // Before the first change: where the load found the files (StoreWriter::resume), the writer's
    // limits, the clock of the idle fold.
    void resume(const QString &generation, qint64 libraryBytes, const StoreJournal::Replay *journal, bool libraryIsState);
    void setLimits(const StoreWriter::Limits &limits) { m_storeWriter.setLimits(limits); }
    void setClock(Clock &clock) { m_clock = &clock; }
    void setFolded(Folded folded) { m_folded = std::move(folded); }
    // Told on the writer thread after the fold the destructor makes, when it succeeded.
    void setFoldedAtQuit(Folded folded) { m_foldedAtQuit = std::move(folded); }
    // Where the files stand for the state in force (library.json and the journal's length).
    const StorePosition &position() const { return m_position; }
    // What the last write cost, for the benchmark: bytes written and seconds on the writer thread.
    qint64 lastWriteBytes() const { return m_lastWriteBytes; }
    double lastWriteSeconds() const { return m_lastWriteSeconds; }

private:
    struct Change {
        Edit edit;
        Done done;
        AudioState next;
        std::optional<QString> refusal;
    };

    // What the writer hands over for one write.
    struct Outcome {
        StoreWriter::Outcome write;
        quint64 sequence = 0;
        double seconds = 0;
    };

    void pump();
    void startWrite(const AudioState &next);
    void deliver();
    void finishFront(const std::optional<QString> &failure);
    void rebase();
    void learnPosition(const StoreWriter::Outcome &outcome, quint64 sequence);
    void startFold();
    void foldFinished(const StoreWriter::Outcome &outcome, quint64 sequence, AudioState &&state);
    void idleAgain();

    const QString m_store;
    AudioState &m_state;
    Reported m_reported;
    Folded m_folded;
    Folded m_foldedAtQuit;
    Clock *m_clock = &Clock::system();
    std::unique_ptr<Clock::Timer> m_idle;
    // The writer thread's, but for resume() and setLimits() before the first write.
    StoreWriter m_storeWriter;
    // The main thread's view of the files, and the job it was learnt from: jobs end in order, but
    // a write's outcome can be taken before the end of a fold that ran before it is delivered.
    StorePosition m_position;
    bool m_holdsChanges = false;
    quint64 m_jobs = 0;
    quint64 m_positionSequence = 0;
    qint64 m_lastWriteBytes = 0;
    double m_lastWriteSeconds = 0;
    // In order; while m_inFlight, the first one is being written.
    std::deque<Change> m_changes;
    bool m_inFlight = false;
    bool m_closing = false;

    // The outcome of the write in flight, handed over by the writer.
    QMutex m_mutex;
    QWaitCondition m_outcomeArrived;
    bool m_outcomeReady = false;
    Outcome m_outcome;

    // One thread: writes and disposals run one at a time, in the order they were started.
    // Declared last, so that it has finished before anything it uses goes.
    QThreadPool m_writer;
};
