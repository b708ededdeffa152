#pragma once

#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

// Worker threads owned by one object, for background work whose every result counts (levels
// read from disk, a list's order, a search index, a clip's file). With one thread it is a serial
// lane: jobs run one after another in the order given, behind nobody else's work.
//
// Each job gets the pool's stop flag, set when the owner goes: work that can stop early checks
// it. A result is delivered on the thread this object lives on (the owner's, with an event loop)
// by a queued call to this object, or handed back through a std::future. The destructor sets
// the stop flag and waits for every job given (those not begun still run, with the flag set),
// and Qt drops the calls still queued for a destroyed object: once the pool, a member of its
// owner, is gone, nothing of its work runs or is delivered. Jobs are given from the owner's
// thread.
class JobPool : public QObject {
    Q_OBJECT

public:
    using StopFlag = std::atomic<bool>;

    // `threads` at most run at once, at `priority`.
    explicit JobPool(int threads = 1, QThread::Priority priority = QThread::InheritPriority,
                     QObject *parent = nullptr);
    ~JobPool() override;

    // Runs `work(stop)` on a worker.
    template <typename Work>
    void run(Work work);
    // Runs `work(stop)` on a worker, then `deliver(result)` on the owner's thread unless the
    // pool is gone by then.
    template <typename Work, typename Deliver>
    void run(Work work, Deliver deliver);
    // Runs `work(stop)` on a worker; its result (or exception) comes back through the future,
    // which is ready by the time the pool is destroyed.
    template <typename Work>
    auto future(Work work) -> std::future<std::invoke_result_t<Work &, const StopFlag &>>;

    // Blocks until every job given has run; false if `ms` passed first (-1: no limit).
    bool waitForDone(int ms = -1) { return m_pool.waitForDone(ms); }
    // Sets the stop flag for every job, running or waiting, and blocks until they have run: for an
    // owner that must know the work is over before its own destructor goes on. Jobs given after
    // this see the flag set.
    void stopAndWait()
    {
        m_stop = true;
        m_pool.waitForDone();
    }

private:
    void dispatch(std::function<void()> task);

    QThreadPool m_pool;
    StopFlag m_stop{false};
};

template <typename Work>
void JobPool::run(Work work)
{
    dispatch([this, work = std::move(work)]() mutable { work(m_stop); });
}

template <typename Work, typename Deliver>
void JobPool::run(Work work, Deliver deliver)
{
    dispatch([this, work = std::move(work), deliver = std::move(deliver)]() mutable {
        auto result = work(m_stop);
        QMetaObject::invokeMethod(
            this, [deliver, result = std::move(result)]() mutable { deliver(std::move(result)); },
            Qt::QueuedConnection);
    });
}

template <typename Work>
auto JobPool::future(Work work) -> std::future<std::invoke_result_t<Work &, const StopFlag &>>
{
    using Result = std::invoke_result_t<Work &, const StopFlag &>;
    // The pool takes copyable tasks; the packaged task is shared with the one that runs it.
    auto task = std::make_shared<std::packaged_task<Result()>>(
        [this, work = std::move(work)]() mutable { return work(m_stop); });
    std::future<Result> result = task->get_future();
    dispatch([task] { (*task)(); });
    return result;
}
