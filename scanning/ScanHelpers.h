#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The helper threads of one scan pass: they run the tasks posted to them, oldest first.
// Belongs to the pass's thread. The threads start with the first task, from that thread, so they
// carry its identity (each thread has its own file-system user id); they are stopped and joined
// when the object goes, and tasks not yet begun are dropped. So every task must be work that the
// pass's thread does itself when no helper has begun it: the pass never waits for a task to start.
class ScanHelpers {
public:
    explicit ScanHelpers(int threads);
    ~ScanHelpers();
    ScanHelpers(const ScanHelpers &) = delete;
    ScanHelpers &operator=(const ScanHelpers &) = delete;

    void post(std::function<void()> task);

private:
    void serve();

    const int m_threadCount;
    std::mutex m_mutex;
    std::condition_variable m_posted;  // a task was posted, or the threads are to stop
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    bool m_started = false;
    std::vector<std::thread> m_threads;
};
