#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Work of which only the latest request matters, such as the selected sound's waveform and
// level: one worker thread, one job at a time. Starting a job cancels the one it replaces: a
// job not yet begun never runs, a running one sees its cancel flag set and stops at its next
// check, and neither delivers anything. The new job runs as soon as the worker is free of the
// replaced one, so it waits for no more than that one's next cancel check.
//
// The result goes to the thread this object lives on (the owner's, with an event loop), by a
// queued call to this object, and only if no other job was started or cancel() called since:
// a result for a selection that moved on is never shown. The destructor cancels and joins the
// worker, and Qt drops the calls still queued for a destroyed object, so nothing is delivered
// once the runner (a member of its owner) is gone. Used from the owner's thread.
class LatestJob : public QObject {
    Q_OBJECT

public:
    using CancelFlag = std::atomic<bool>;

    // Jobs started, delivered, and cancelled (replaced or cancelled before their result was
    // delivered, whether they had begun, were running or had just finished).
    struct Counts {
        int started = 0;
        int finished = 0;
        int cancelled = 0;
    };

    explicit LatestJob(QObject *parent = nullptr);
    ~LatestJob() override;

    // Runs `work(cancel)` on the worker and then `deliver(result)` on the owner's thread.
    // `work` checks `cancel` (or hands it to the decoder) and may return anything once it is
    // set: that result is dropped. Both are copied; what they capture must be safe to use on
    // the worker (values, not the owner's state).
    template <typename Work, typename Deliver>
    void start(Work work, Deliver deliver);

    // Cancels the job under way, if any: nothing more is delivered until the next start.
    void cancel();

    // A job was started whose result has been neither delivered nor cancelled.
    bool busy() const { return m_outstanding; }
    Counts counts() const { return m_counts; }

    // For tests: blocks until the worker has no job left to begin or finish (results may still
    // be queued for delivery).
    void waitUntilIdle();
    // For tests: runs on the worker before each job's work, so a test can hold the worker
    // there while it starts and cancels jobs. Must return for the runner to be destroyed.
    void setBeforeWork(std::function<void()> hook);

private:
    using Delivery = std::function<void()>;
    using ErasedWork = std::function<Delivery(const CancelFlag &)>;
    struct Job {
        quint64 generation = 0;
        std::shared_ptr<CancelFlag> cancelled;
        ErasedWork work;
    };

    void submit(ErasedWork work);
    void cancelLocked();
    static void raise(CancelFlag &flag);
    void run();
    void deliver(quint64 generation, const Delivery &delivery);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Under m_mutex: the job waiting for the worker, the cancel flag of the one it runs.
    std::optional<Job> m_pending;
    std::shared_ptr<CancelFlag> m_running;
    bool m_stopping = false;
    std::function<void()> m_beforeWork;

    // Owner's thread only.
    quint64 m_generation = 0;   // of the latest job started
    bool m_outstanding = false;
    Counts m_counts;

    std::thread m_worker;
};

template <typename Work, typename Deliver>
void LatestJob::start(Work work, Deliver deliver)
{
    submit([work = std::move(work), deliver = std::move(deliver)](const CancelFlag &cancel) -> Delivery {
        auto result = work(cancel);
        return [deliver, result = std::move(result)]() mutable { deliver(std::move(result)); };
    });
}
