#pragma once

#include "AudioState.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>
#include <deque>
#include <functional>
#include <optional>

// The store's changes, written to library.json one after another by one writer thread, in the order
// they were made, so that encoding and writing a large library never holds the main thread.
// Used from the main thread only; the writer sees nothing but the state it writes.
//
// A change is an edit of the newest state: the state in force with every change still waiting applied,
// so two changes made while a write runs both count. Each change is written whole, and takes effect
// (becomes the state in force, then is reported) only once its own write succeeded. A change that
// failed or was refused leaves the state in force as it was; the changes behind it had been built on
// it, so their edits run again on the state in force before they are written, exactly as if they had
// been made after the failure.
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
    // Lets go of `state` on the writer thread: freeing a million sounds takes longer than a frame.
    void dispose(AudioState &&state);

private:
    struct Change {
        Edit edit;
        Done done;
        AudioState next;
        std::optional<QString> refusal;
    };

    void pump();
    void startWrite(const AudioState &next);
    void deliver();
    void finishFront(const std::optional<QString> &failure);
    void rebase();

    const QString m_store;
    AudioState &m_state;
    Reported m_reported;
    // In order; while m_inFlight, the first one is being written.
    std::deque<Change> m_changes;
    bool m_inFlight = false;
    bool m_closing = false;

    // The outcome of the write in flight, handed over by the writer.
    QMutex m_mutex;
    QWaitCondition m_outcomeArrived;
    bool m_outcomeReady = false;
    std::optional<QString> m_outcome;

    // One thread: writes and disposals run one at a time, in the order they were started.
    // Declared last, so that it has finished before anything it uses goes.
    QThreadPool m_writer;
};
