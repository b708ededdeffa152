#include "LatestJob.h"

LatestJob::LatestJob(QObject *parent) : QObject(parent)
{
}

LatestJob::~LatestJob()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_pending.reset();
        if (m_running)
            raise(*m_running);
    }
    m_changed.notify_all();
    // A result posted meanwhile is dropped with this object's queued calls.
    if (m_worker.joinable())
        m_worker.join();
}

void LatestJob::submit(ErasedWork work)
{
    const std::lock_guard lock(m_mutex);
    cancelLocked();
    ++m_generation;
    m_outstanding = true;
    ++m_counts.started;
    m_pending = Job{m_generation, std::make_shared<CancelFlag>(false), std::move(work)};
    // The thread is made with the first job: many owners never run one.
    if (!m_worker.joinable())
        m_worker = std::thread([this] { run(); });
    m_changed.notify_all();
}

void LatestJob::cancel()
{
    const std::lock_guard lock(m_mutex);
    cancelLocked();
}

void LatestJob::cancelLocked()
{
    if (m_outstanding) {
        ++m_counts.cancelled;
        m_outstanding = false;
    }
    m_pending.reset();
    if (m_running)
        raise(*m_running);
}

void LatestJob::raise(CancelFlag &flag)
{
    flag.store(true);
    // Work that has nothing to do but wait may wait on the flag itself.
    flag.notify_all();
}

void LatestJob::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_pending; });
        if (m_stopping)
            return;
        Job job = std::move(*m_pending);
        m_pending.reset();
        m_running = job.cancelled;
        const std::function<void()> beforeWork = m_beforeWork;
        lock.unlock();

        if (beforeWork)
            beforeWork();
        Delivery delivery;
        if (!job.cancelled->load())
            delivery = job.work(*job.cancelled);
        job.work = nullptr;

        lock.lock();
        m_running.reset();
        if (delivery && !job.cancelled->load()) {
            QMetaObject::invokeMethod(
                this, [this, generation = job.generation, delivery = std::move(delivery)] { deliver(generation, delivery); },
                Qt::QueuedConnection);
        }
        m_changed.notify_all();
    }
}

void LatestJob::deliver(quint64 generation, const Delivery &delivery)
{
    // A job started or a cancel() after this one finished on the worker has already counted
    // it as cancelled.
    if (generation != m_generation || !m_outstanding)
        return;
    m_outstanding = false;
    ++m_counts.finished;
    delivery();
}

void LatestJob::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_running; });
}

void LatestJob::setBeforeWork(std::function<void()> hook)
{
    const std::lock_guard lock(m_mutex);
    m_beforeWork = std::move(hook);
}
