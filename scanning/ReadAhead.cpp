#include "ReadAhead.h"

#include <system_error>

ReadAhead::ReadAhead(int helpers) : m_helperCount(helpers) {}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
}

void ReadAhead::push(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_slots.push_back(Slot{std::move(job), State::Queued, {}});
        m_waiting.push_back(&m_slots.back());
    }
    // Started here rather than in the constructor: a pass over unchanged files never needs them.
    // A helper the system refuses leaves its share to the pass's thread, which reads whatever no
    // helper has taken.
    if (!m_started) {
        m_started = true;
        try {
            for (int i = 0; i < m_helperCount; ++i)
                m_helpers.emplace_back([this] { help(); });
        } catch (const std::system_error &) {
        }
    }
    m_queued.notify_one();
}

bool ReadAhead::frontReady() const
{
    const std::lock_guard lock(m_mutex);
    return !m_slots.empty() && m_slots.front().state == State::Done;
}

FileReading ReadAhead::takeFront()
{
    std::unique_lock lock(m_mutex);
    Slot &front = m_slots.front();
    while (front.state != State::Done) {
        // When the front is still queued, it is the oldest waiting slot and is read here.
        if (!m_waiting.empty())
            readNext(lock);
        else
            m_done.wait(lock);
    }
    FileReading reading = std::move(front.reading);
    m_slots.pop_front();
    return reading;
}

void ReadAhead::help()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        readNext(lock);
    }
}

void ReadAhead::readNext(std::unique_lock<std::mutex> &lock)
{
    Slot &slot = *m_waiting.front();
    m_waiting.pop_front();
    slot.state = State::Reading;
    lock.unlock();
    FileReading reading = FileReading::read(slot.job.path, slot.job.withMetadata);
    lock.lock();
    slot.reading = std::move(reading);
    slot.state = State::Done;
    m_done.notify_all();
}
