#include "SaveQueue.h"

#include "StateFile.h"

#include <QMutexLocker>
#include <utility>

SaveQueue::SaveQueue(const QString &store, AudioState &state, Reported reported)
    : m_store(store)
    , m_state(state)
    , m_reported(std::move(reported))
{
    m_writer.setMaxThreadCount(1);
}

SaveQueue::~SaveQueue()
{
    // Nobody is left to tell: the changes are written, in order, and nothing is reported.
    m_closing = true;
    waitForWrites();
    m_writer.waitForDone();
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
    // The writer gets its own copy: the containers are shared, never changed in place, and the main
    // thread's changes detach from them. `this` outlives the job: the destructor waits for it.
    m_writer.start([this, next] {
        std::optional<QString> failure = StateFile::write(m_store, next);
        {
            QMutexLocker lock(&m_mutex);
            m_outcome = std::move(failure);
            m_outcomeReady = true;
            m_outcomeArrived.wakeAll();
        }
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    });
}

// Applies the outcome of the write in flight, once the writer has handed it over; otherwise (an
// outcome already taken by waitForWrites) does nothing.
void SaveQueue::deliver()
{
    std::optional<QString> failure;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_outcomeReady)
            return;
        m_outcomeReady = false;
        failure = std::exchange(m_outcome, std::nullopt);
    }
    m_inFlight = false;
    finishFront(failure);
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
    m_writer.start([doomed = std::move(state)]() mutable { doomed = AudioState(); });
}
