/*
 * Keeps the waiting delays in a list that the clock owns and its timer handles reach through weak
 * pointers. A delay is active exactly while its entry is in the list: firing and dropping the
 * handle both remove it. Time is a plain counter that advance() moves from one due entry to the
 * next, running callbacks on the caller's stack.
 */
#include "ManualClock.h"

#include <algorithm>

struct ManualClock::Shared {
    struct Entry {
        quint64 id = 0;
        qint64 due = 0;
        std::function<void()> callback;
    };

    qint64 now = 0;
    // Ids are not reused, so the handle of a fired delay cannot cancel a newer one.
    quint64 nextId = 0;
    std::vector<Entry> entries;

    std::vector<Entry>::iterator find(quint64 id)
    {
        return std::find_if(entries.begin(), entries.end(), [id](const Entry &entry) { return entry.id == id; });
    }

    // The entry that fires next: earliest due, then earliest started.
    std::vector<Entry>::iterator next()
    {
        return std::min_element(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.due != b.due ? a.due < b.due : a.id < b.id;
        });
    }
};

class ManualClock::ManualTimer final : public Clock::Timer {
public:
    ManualTimer(std::weak_ptr<Shared> shared, quint64 id) : m_shared(std::move(shared)), m_id(id) {}

    ~ManualTimer() override
    {
        // Nothing is left to cancel when the clock is gone or the delay has fired.
        if (const auto shared = m_shared.lock()) {
            const auto entry = shared->find(m_id);
            if (entry != shared->entries.end())
                shared->entries.erase(entry);
        }
    }

    bool active() const override
    {
        const auto shared = m_shared.lock();
        return shared && shared->find(m_id) != shared->entries.end();
    }

private:
    std::weak_ptr<Shared> m_shared;
    quint64 m_id;
};

ManualClock::ManualClock() : m_shared(std::make_shared<Shared>()) {}

ManualClock::~ManualClock() = default;

std::unique_ptr<Clock::Timer> ManualClock::startTimer(int delayMs, std::function<void()> callback)
{
    const quint64 id = m_shared->nextId++;
    // A negative delay counts as 0: it is due at once, but still waits for the next advance(),
    // even one of 0.
    m_shared->entries.push_back({id, m_shared->now + std::max(delayMs, 0), std::move(callback)});
    return std::make_unique<ManualTimer>(m_shared, id);
}

void ManualClock::advance(qint64 ms)
{
    // Keeps the list alive should a callback destroy the clock.
    const std::shared_ptr<Shared> shared = m_shared;
    const qint64 target = shared->now + std::max<qint64>(ms, 0);
    while (!shared->entries.empty()) {
        // Looked up afresh each round, as a callback may add or erase entries and so invalidate
        // iterators.
        const auto entry = shared->next();
        if (entry->due > target)
            break;
        // Set before the callback runs, so that a delay it starts counts from this moment. A 500
        // ms delay that restarts itself fires at 500 and 1000 during advance(1200), leaving one
        // due at 1500.
        shared->now = std::max(shared->now, entry->due);
        // Out of the list before it runs: the callback may drop its handle or start new delays.
        const std::function<void()> callback = std::move(entry->callback);
        shared->entries.erase(entry);
        if (callback)
            callback();
    }
    shared->now = target;
}

bool ManualClock::advanceToNext()
{
    const std::optional<qint64> due = nextDue();
    if (!due)
        return false;
    advance(*due);
    return true;
}

qint64 ManualClock::elapsed() const { return m_shared->now; }

int ManualClock::pending() const { return int(m_shared->entries.size()); }

std::optional<qint64> ManualClock::nextDue() const
{
    if (m_shared->entries.empty())
        return std::nullopt;
    return m_shared->next()->due - m_shared->now;
}
