/*
 * Exercises JobPool in three ways: results handed to a callback, destruction with work
 * outstanding, and results fetched through futures. Jobs run on the pool's threads, while
 * callbacks need the test thread's event loop, so the tests pump events before they look at what
 * arrived. Semaphores and a gate fix the moment at which a job has begun, so no test depends on
 * sleeping.
 */
#include "JobPool.h"
#include "WorkerGate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <memory>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <vector>

namespace {

// Lives on the test's thread, so thread() is the thread that deliveries are measured against.
class Receiver : public QObject {
    Q_OBJECT

public:
    std::vector<int> values;
    bool onOwnersThread = true;

    void take(int value)
    {
        // Once false it stays false, so one delivery on a wrong thread is enough to fail the test.
        onOwnersThread = onOwnersThread && QThread::currentThread() == thread();
        values.push_back(value);
        emit received();
    }

signals:
    void received();
};

TEST(JobPoolTest, ALaneRunsItsJobsOneAfterAnotherInOrderAndDeliversOnTheOwnersThread)
{
    Receiver receiver;
    QSignalSpy received(&receiver, &Receiver::received);
    std::mutex mutex;
    std::vector<int> ran;
    int running = 0;
    bool overlapped = false;
    bool offOwnersThread = true;
    JobPool lane(1);
    for (int i = 0; i < 8; ++i) {
        lane.run(
            [&, i](const JobPool::StopFlag &) {
                {
                    // The lock ends with this block. Held to the end of the job, it would keep a
                    // second job out and hide an overlap.
                    const std::lock_guard lock(mutex);
                    overlapped = overlapped || running > 0;
                    ++running;
                    ran.push_back(i);
                    offOwnersThread = offOwnersThread && QThread::currentThread() != receiver.thread();
                }
                // Long enough for a second thread, were there one, to take the next job.
                QThread::yieldCurrentThread();
                const std::lock_guard lock(mutex);
                --running;
                return i;
            },
            [&receiver](int value) { receiver.take(value); });
    }
    // wait() runs the event loop that the deliveries need. One wait may see several of them, so
    // the loop goes by the count.
    while (received.size() < 8)
        ASSERT_TRUE(received.wait());

    const std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(ran, order);
    EXPECT_EQ(receiver.values, order);
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(offOwnersThread);
    EXPECT_TRUE(receiver.onOwnersThread);
}

TEST(JobPoolTest, ThePoolGoingStopsAndWaitsForEveryJobAndDeliversNothing)
{
    Receiver receiver;
    auto pool = std::make_unique<JobPool>(1);
    std::binary_semaphore begun{0};
    bool firstSawStop = false;
    bool queuedRan = false;
    bool queuedSawStop = false;
    pool->run(
        [&](const JobPool::StopFlag &stop) {
            begun.release();
            // Work that can stop early waits on, or checks, the pool's stop flag.
            stop.wait(false);
            firstSawStop = stop.load();
            return 1;
        },
        [&receiver](int value) { receiver.take(value); });
    pool->run(
        [&](const JobPool::StopFlag &stop) {
            queuedRan = true;
            queuedSawStop = stop.load();
            return 2;
        },
        [&receiver](int value) { receiver.take(value); });
    // Makes sure the first job is running and the second queued behind it when the pool goes.
    begun.acquire();
    pool.reset();
    // Joined: both jobs have run, the second with the flag already set.
    EXPECT_TRUE(firstSawStop);
    EXPECT_TRUE(queuedRan);
    EXPECT_TRUE(queuedSawStop);
    // Gives a delivery still in the queue its chance to run, so an empty list means dropped, not
    // merely late.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.values.empty());
}

TEST(JobPoolTest, AFutureHandsBackTheResultOrTheExceptionAndIsReadyOnceThePoolIsGone)
{
    // Two threads, so the throwing job can run while the other is held at the gate.
    auto pool = std::make_unique<JobPool>(2, QThread::LowPriority);
    WorkerGate gate;
    std::future<int> answer = pool->future([&gate](const JobPool::StopFlag &) {
        gate.pass();
        return 42;
    });
    std::future<int> failure = pool->future([](const JobPool::StopFlag &) -> int {
        throw std::runtime_error("no index");
    });
    gate.arrived.acquire();
    EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    gate.open();
    pool.reset();
    // A wait of zero only polls: the pool's destruction alone must have made the result ready.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(answer.get(), 42);
    EXPECT_THROW(failure.get(), std::runtime_error);
}

} // namespace

#include "JobPoolTest.moc"
