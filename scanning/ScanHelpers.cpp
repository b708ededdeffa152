#include "ScanHelpers.h"

#include <pthread.h>
#include <system_error>

ScanHelpers::ScanHelpers(int threads) : m_threadCount(threads) {}

ScanHelpers::~ScanHelpers()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_posted.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void ScanHelpers::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    // Started here rather than in the constructor: a pass may never need them. A thread the
    // system refuses leaves its share to the pass's thread.
    if (!m_started) {
        m_started = true;
        try {
            for (int i = 0; i < m_threadCount; ++i)
                m_threads.emplace_back([this] {
                    ::pthread_setname_np(::pthread_self(), "quorl-scan-help");
                    serve();
                });
        } catch (const std::system_error &) {
        }
    }
    m_posted.notify_one();
}

void ScanHelpers::serve()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_posted.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping)
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}
