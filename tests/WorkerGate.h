#pragma once

#include <condition_variable>
#include <mutex>
#include <semaphore>

// Holds a worker thread at a point of the test's choosing: the worker calls pass(), which
// returns once the test has opened the gate; the test learns that the worker got there from
// arrived (one release per arrival).
class WorkerGate {
public:
    void pass()
    {
        arrived.release();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void open()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

    std::counting_semaphore<1024> arrived{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};
