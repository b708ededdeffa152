#include "LatestJob.h"
#include "WorkerGate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>
#include <memory>
#include <mutex>
#include <semaphore>

namespace {

// The owner's side: what reaches it, on which thread.
class Receiver : public QObject {
    Q_OBJECT

public:
    QStringList values;
    bool onOwnersThread = true;

signals:
    void received();

public:
    void take(const QString &value)
    {
        onOwnersThread = onOwnersThread && QThread::currentThread() == thread();
        values.append(value);
        emit received();
    }
};

// The names of the jobs whose work ran, in order, and whether each ran off the owner's thread.
struct WorkLog {
    std::mutex mutex;
    QStringList ran;
    bool offOwnersThread = true;

    void record(const QString &name)
    {
        const std::lock_guard lock(mutex);
        ran.append(name);
        offOwnersThread = offOwnersThread && QThread::currentThread() != QCoreApplication::instance()->thread();
    }
    QStringList names()
    {
        const std::lock_guard lock(mutex);
        return ran;
    }
};

class LatestJobTest : public ::testing::Test {
protected:
    // A test that stops early must not leave the worker held: the runner joins it.
    void TearDown() override { gate.open(); }

    // A job that logs its name and returns it.
    void start(const QString &name)
    {
        runner.start(
            [this, name](const LatestJob::CancelFlag &) {
                log.record(name);
                return name;
            },
            [this](const QString &value) { receiver.take(value); });
    }
    // A job that runs until it is cancelled, like a long decode, after saying it began.
    void startUntilCancelled(const QString &name)
    {
        runner.start(
            [this, name](const LatestJob::CancelFlag &cancel) {
                log.record(name);
                begun.release();
                cancel.wait(false);
                return name;
            },
            [this](const QString &value) { receiver.take(value); });
    }
    // Runs what the worker has posted to the owner's thread, once the worker is done.
    void deliverEverything()
    {
        runner.waitUntilIdle();
        QCoreApplication::sendPostedEvents();
    }

    Receiver receiver;
    WorkLog log;
    std::binary_semaphore begun{0};
    WorkerGate gate;
    LatestJob runner;
};

TEST_F(LatestJobTest, OnlyTheLatestOfJobsStartedMeanwhileRunsAndIsDelivered)
{
    runner.setBeforeWork([this] { gate.pass(); });
    QSignalSpy received(&receiver, &Receiver::received);
    start(QStringLiteral("a"));
    // The worker has taken "a" and waits at the gate; "b" and "c" replace it meanwhile.
    gate.arrived.acquire();
    start(QStringLiteral("b"));
    start(QStringLiteral("c"));
    EXPECT_TRUE(runner.busy());
    gate.open();
    ASSERT_TRUE(received.wait());
    deliverEverything();

    EXPECT_EQ(receiver.values, QStringList{QStringLiteral("c")});
    // "a" was cancelled before its work began, "b" never reached the worker.
    EXPECT_EQ(log.names(), QStringList{QStringLiteral("c")});
    EXPECT_TRUE(log.offOwnersThread);
    EXPECT_TRUE(receiver.onOwnersThread);
    const LatestJob::Counts counts = runner.counts();
    EXPECT_EQ(counts.started, 3);
    EXPECT_EQ(counts.finished, 1);
    EXPECT_EQ(counts.cancelled, 2);
    EXPECT_FALSE(runner.busy());
}

TEST_F(LatestJobTest, ARunningJobStopsAtItsCancelCheckAndItsReplacementRunsNext)
{
    QSignalSpy received(&receiver, &Receiver::received);
    startUntilCancelled(QStringLiteral("long"));
    begun.acquire();
    // Without the cancel flag raised, "long" would hold the only worker for good and "next"
    // would never come.
    start(QStringLiteral("next"));
    ASSERT_TRUE(received.wait());
    deliverEverything();

    EXPECT_EQ(receiver.values, QStringList{QStringLiteral("next")});
    EXPECT_EQ(log.names(), (QStringList{QStringLiteral("long"), QStringLiteral("next")}));
    const LatestJob::Counts counts = runner.counts();
    EXPECT_EQ(counts.started, 2);
    EXPECT_EQ(counts.finished, 1);
    EXPECT_EQ(counts.cancelled, 1);
}

// When the owner moves on: the job is cancelled, or replaced, at each stage of its life.
enum class Stage { waiting, running, awaitingDelivery };
enum class MoveOn { cancel, replace };

struct MoveOnCase {
    const char *name;
    Stage stage;
    MoveOn moveOn;
};

class LatestJobMoveOn : public LatestJobTest, public ::testing::WithParamInterface<MoveOnCase> {};

TEST_P(LatestJobMoveOn, TheJobLeftBehindDeliversNothing)
{
    const MoveOnCase &c = GetParam();
    if (c.stage == Stage::waiting)
        runner.setBeforeWork([this] { gate.pass(); });
    if (c.stage == Stage::running)
        startUntilCancelled(QStringLiteral("old"));
    else
        start(QStringLiteral("old"));
    switch (c.stage) {
    case Stage::waiting:
        gate.arrived.acquire();
        break;
    case Stage::running:
        begun.acquire();
        break;
    case Stage::awaitingDelivery:
        // The work is done and its result queued for the owner, not yet delivered.
        runner.waitUntilIdle();
        break;
    }
    if (c.moveOn == MoveOn::cancel)
        runner.cancel();
    else
        start(QStringLiteral("new"));
    EXPECT_EQ(runner.busy(), c.moveOn == MoveOn::replace);
    gate.open();
    deliverEverything();

    const QStringList expected = c.moveOn == MoveOn::replace ? QStringList{QStringLiteral("new")} : QStringList{};
    EXPECT_EQ(receiver.values, expected);
    const LatestJob::Counts counts = runner.counts();
    EXPECT_EQ(counts.finished, expected.size());
    EXPECT_EQ(counts.cancelled, 1);
    EXPECT_FALSE(runner.busy());

    // The runner goes on taking jobs.
    start(QStringLiteral("after"));
    deliverEverything();
    EXPECT_EQ(receiver.values.constLast(), QStringLiteral("after"));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, LatestJobMoveOn,
    ::testing::Values(MoveOnCase{"CancelledBeforeItsWork", Stage::waiting, MoveOn::cancel},
                      MoveOnCase{"CancelledWhileRunning", Stage::running, MoveOn::cancel},
                      MoveOnCase{"CancelledWithItsResultQueued", Stage::awaitingDelivery, MoveOn::cancel},
                      MoveOnCase{"ReplacedBeforeItsWork", Stage::waiting, MoveOn::replace},
                      MoveOnCase{"ReplacedWhileRunning", Stage::running, MoveOn::replace},
                      MoveOnCase{"ReplacedWithItsResultQueued", Stage::awaitingDelivery, MoveOn::replace}),
    [](const ::testing::TestParamInfo<MoveOnCase> &info) { return std::string(info.param.name); });

// An owner whose runner goes with it.
struct Owner {
    LatestJob runner;
};

class LatestJobOwnerGone : public ::testing::TestWithParam<Stage> {};

TEST_P(LatestJobOwnerGone, NothingIsDeliveredAndNothingCrashes)
{
    auto owner = std::make_unique<Owner>();
    std::binary_semaphore begun{0};
    bool cancelSeen = false;
    int delivered = 0;
    owner->runner.start(
        [&begun, &cancelSeen, stage = GetParam()](const LatestJob::CancelFlag &cancel) {
            if (stage == Stage::running) {
                begun.release();
                cancel.wait(false);
                cancelSeen = cancel.load();
            }
            return QStringLiteral("late");
        },
        [&delivered](const QString &) { ++delivered; });
    if (GetParam() == Stage::running)
        begun.acquire();
    else
        owner->runner.waitUntilIdle();
    // The runner cancels and joins its worker before the owner's members go.
    owner.reset();
    EXPECT_EQ(cancelSeen, GetParam() == Stage::running);
    // A result posted to the destroyed runner is dropped with it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

INSTANTIATE_TEST_SUITE_P(Stages, LatestJobOwnerGone, ::testing::Values(Stage::running, Stage::awaitingDelivery),
                         [](const ::testing::TestParamInfo<Stage> &info) {
                             return std::string(info.param == Stage::running ? "WhileItsJobRuns"
                                                                              : "WithAResultQueued");
                         });

} // namespace

#include "LatestJobTest.moc"
