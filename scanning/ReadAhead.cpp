#include "ReadAhead.h"

#include "ScanHelpers.h"

ReadAhead::ReadAhead(ScanHelpers &helpers, PassControl &control) : m_helpers(helpers), m_control(control) {}

void ReadAhead::push(Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_slots.push_back(Slot{std::move(job), State::Queued, {}});
        m_waiting.push_back(&m_slots.back());
    }
    // One task a file: whichever comes first, a helper or the pass itself, reads the oldest waiting.
    m_helpers.post([this] {
        std::unique_lock lock(m_mutex);
        readNext(lock);
    });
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

void ReadAhead::readNext(std::unique_lock<std::mutex> &lock)
{
    if (m_waiting.empty())
        return;
    Slot &slot = *m_waiting.front();
    m_waiting.pop_front();
    slot.state = State::Reading;
    lock.unlock();
    FileReading reading;
    if (m_control.beginFile())
        reading = FileReading::read(slot.job.path, slot.job.withMetadata);
    lock.lock();
    slot.reading = std::move(reading);
    slot.state = State::Done;
    m_done.notify_all();
}
