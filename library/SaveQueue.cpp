#include "SaveQueue.h"

#include "HeapRoom.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <utility>

SaveQueue::SaveQueue(const QString &store, AudioState &state, Reported reported)
    : m_store(store)
    , m_state(state)
    , m_reported(std::move(reported))
    , m_storeWriter(store)
{
    m_writer.setMaxThreadCount(1);
}

SaveQueue::~SaveQueue()
{
    // Nobody is left to tell: the changes are written, in order, and nothing is reported.
    m_closing = true;
    m_idle.reset();
    waitForWrites();
    // An older version reads library.json alone: what the journal holds goes into it before the end.
    m_writer.start([this, state = m_state] {
        if (!m_storeWriter.holdsChanges())
            return;
        const StoreWriter::Outcome folded = m_storeWriter.fold(state);
        if (!folded.failure && m_foldedAtQuit)
            m_foldedAtQuit(state, folded.position);
    });
    m_writer.waitForDone();
}

void SaveQueue::resume(const QString &generation, qint64 libraryBytes, const StoreJournal::Replay *journal, bool libraryIsState)
{
    m_storeWriter.resume(generation, libraryBytes, journal, libraryIsState);
    m_position = m_storeWriter.position();
    m_holdsChanges = m_storeWriter.holdsChanges();
}

const AudioState &SaveQueue::newest() const
{
    return m_changes.empty() ? m_state : m_changes.back().next;
}

void SaveQueue::submit(Edit edit, Done done)
{
    const AudioState base = newest();
    AudioState next = base;
    std::optional<QString> refusal = edit(next);
    if (refusal)
        next = base;
    m_changes.push_back({std::move(edit), std::move(done), std::move(next), std::move(refusal)});
    pump();
}

// Starts the next write, or reports the refused changes at the front, until a write is in flight or
// nothing is left. A Done may make a new change (and so call this again) at any point.
void SaveQueue::pump()
{
    while (!m_inFlight && !m_changes.empty()) {
        if (m_changes.front().refusal) {
            const std::optional<QString> refusal = m_changes.front().refusal;
            finishFront(refusal);
            continue;
        }
        startWrite(m_changes.front().next);
    }
}

void SaveQueue::startWrite(const AudioState &next)
{
    m_inFlight = true;
    // A write, and the fold it may be followed by.
    const quint64 sequence = m_jobs + 1;
    m_jobs += 2;
    // The writer gets its own copies: the containers are shared, never changed in place, and the main
    // thread's changes detach from them. `before` is what the files hold: every write before this
    // one has been delivered, and this change was built (or rebuilt) on it.
    // `this` outlives the job: the destructor waits for it.
    m_writer.start([this, before = m_state, next, sequence] {
        QElapsedTimer timer;
        timer.start();
        StoreWriter::Outcome written = m_storeWriter.write(before, next);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const bool foldNow = !written.failure && m_storeWriter.pastLimit();
        {
            QMutexLocker lock(&m_mutex);
            m_outcome = Outcome{std::move(written), sequence, seconds};
            m_outcomeReady = true;
            m_outcomeArrived.wakeAll();
        }
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
        // The change counts already; the fold only makes the journal short again.
        if (foldNow) {
            StoreWriter::Outcome folded = m_storeWriter.fold(next);
            QMetaObject::invokeMethod(
                this,
                [this, folded, state = AudioState(next), sequence]() mutable {
                    foldFinished(folded, sequence + 1, std::move(state));
                },
                Qt::QueuedConnection);
        }
    });
}

void SaveQueue::learnPosition(const StoreWriter::Outcome &outcome, quint64 sequence)
{
    if (sequence < m_positionSequence)
        return;
    m_positionSequence = sequence;
    m_position = outcome.position;
    m_holdsChanges = outcome.holdsChanges;
}

void SaveQueue::startFold()
{
    const quint64 sequence = ++m_jobs;
    m_writer.start([this, state = m_state, sequence] {
        if (!m_storeWriter.holdsChanges())
            return;
        StoreWriter::Outcome folded = m_storeWriter.fold(state);
        QMetaObject::invokeMethod(
            this, [this, folded, state, sequence]() mutable { foldFinished(folded, sequence, std::move(state)); },
            Qt::QueuedConnection);
    });
}

void SaveQueue::foldFinished(const StoreWriter::Outcome &outcome, quint64 sequence, AudioState &&state)
{
    learnPosition(outcome, sequence);
    if (!outcome.failure && m_folded && !m_closing)
        m_folded(state, outcome.position);
    // A later change may have replaced it meanwhile: then this may be its last holder.
    dispose(std::move(state));
}

// Folds the journal once no change has come for a while; every change written starts the wait again.
void SaveQueue::idleAgain()
{
    if (m_closing || !m_holdsChanges) {
        m_idle.reset();
        return;
    }
    m_idle = m_clock->startTimer(idleFoldMs, [this] {
        // A change on its way starts the wait again when it is written.
        if (m_changes.empty())
            startFold();
    });
}

// Applies the outcome of the write in flight, once the writer has handed it over; otherwise (an
// outcome already taken by waitForWrites) does nothing.
void SaveQueue::deliver()
{
    Outcome outcome;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_outcomeReady)
            return;
        m_outcomeReady = false;
        outcome = std::exchange(m_outcome, Outcome());
    }
    m_inFlight = false;
    learnPosition(outcome.write, outcome.sequence);
    m_lastWriteBytes = outcome.write.bytes;
    m_lastWriteSeconds = outcome.seconds;
    idleAgain();
    // A change written whole (too large for the journal, or the first of a library) is a fold too.
    const bool folded = outcome.write.folded && !outcome.write.failure;
    AudioState written = folded ? m_changes.front().next : AudioState();
    finishFront(outcome.write.failure);
    if (folded) {
        if (m_folded && !m_closing)
            m_folded(written, outcome.write.position);
        dispose(std::move(written));
    }
    pump();
}

void SaveQueue::finishFront(const std::optional<QString> &failure)
{
    Change change = std::move(m_changes.front());
    m_changes.pop_front();
    if (failure)
        rebase();
    else
        dispose(std::exchange(m_state, change.next));

    const Done done = std::move(change.done);
    // The edit lets go first, while `next` still holds what the two share: whatever is last to go
    // then goes on the writer thread.
    AudioState next = std::move(change.next);
    change = Change();
    dispose(std::move(next));

    if (m_closing)
        return;
    if (m_reported)
        m_reported(failure);
    if (done)
        done(!failure);
}

void SaveQueue::rebase()
{
    AudioState base = m_state;
    for (Change &change : m_changes) {
        AudioState next = base;
        change.refusal = change.edit(next);
        if (change.refusal)
            next = base;
        dispose(std::exchange(change.next, next));
        base = std::move(next);
    }
}

void SaveQueue::waitForWrites()
{
    while (!m_changes.empty()) {
        if (!m_inFlight) {
            pump();
            continue;
        }
        {
            QMutexLocker lock(&m_mutex);
            while (!m_outcomeReady)
                m_outcomeArrived.wait(&m_mutex);
        }
        deliver();
    }
}

void SaveQueue::dispose(AudioState &&state)
{
    m_writer.start([doomed = std::move(state)]() mutable {
        // The last holder of a large state frees a million small blocks here, which malloc would
        // keep: given back, the next change's copies and the next fold start from the state alone.
        const bool large = doomed.items.size() > 100000 || doomed.records.size() > 100000;
        doomed = AudioState();
        if (large)
            HeapRoom::giveBackFreed();
    });
}
