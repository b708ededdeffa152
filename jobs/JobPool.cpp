#include "JobPool.h"

#include <algorithm>

JobPool::JobPool(int threads, QThread::Priority priority, QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(std::max(threads, 1));
    m_pool.setThreadPriority(priority);
}

JobPool::~JobPool()
{
    m_stop.store(true);
    m_stop.notify_all();
    // Results posted meanwhile are dropped with this object's queued calls.
    m_pool.waitForDone();
}

void JobPool::dispatch(std::function<void()> task)
{
    // QThreadPool makes its threads as work comes and lets them go after 30 s of rest.
    m_pool.start(std::move(task));
}
