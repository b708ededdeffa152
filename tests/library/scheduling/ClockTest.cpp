#include "ManualClock.h"
#include "SystemClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TEST(ManualClock, FiresDueDelaysInOrderAndNothingEarly)
{
    ManualClock clock;
    QStringList fired;
    const auto late = clock.startTimer(300, [&] { fired.append("late@" + QString::number(clock.elapsed())); });
    const auto first = clock.startTimer(100, [&] { fired.append("first@" + QString::number(clock.elapsed())); });
    const auto tie = clock.startTimer(100, [&] { fired.append("tie@" + QString::number(clock.elapsed())); });
    EXPECT_EQ(clock.pending(), 3);
    EXPECT_EQ(clock.nextDue(), 100);

    clock.advance(99);
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_TRUE(first->active());
    clock.advance(1);
    EXPECT_EQ(fired, (QStringList{"first@100", "tie@100"}));
    EXPECT_FALSE(first->active());
    EXPECT_TRUE(late->active());

    // One long step fires what falls due inside it, each at its own moment.
    clock.advance(1000);
    EXPECT_EQ(fired, (QStringList{"first@100", "tie@100", "late@300"}));
    EXPECT_EQ(clock.elapsed(), 1100);
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(clock.nextDue(), std::nullopt);
}

TEST(ManualClock, DroppedHandleNeverFires)
{
    ManualClock clock;
    int fired = 0;
    auto timer = clock.startTimer(10, [&] { ++fired; });
    timer.reset();
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(1000);
    EXPECT_EQ(fired, 0);
}

TEST(ManualClock, CallbacksMayRestartDropThemselvesAndOutliveTheClock)
{
    auto clock = std::make_unique<ManualClock>();
    QList<qint64> fired;
    std::unique_ptr<Clock::Timer> timer;
    // A debounce that starts itself over twice, the second time from inside its own callback.
    std::function<void()> again = [&] {
        fired.append(clock->elapsed());
        if (fired.size() < 3)
            timer = clock->startTimer(50, again);
    };
    timer = clock->startTimer(50, again);
    EXPECT_TRUE(clock->advanceToNext());
    EXPECT_EQ(clock->elapsed(), 50);
    clock->advance(500);
    EXPECT_EQ(fired, (QList<qint64>{50, 100, 150}));

    // Due together, the first drops the second, which then never fires.
    bool secondFired = false;
    auto dropping = clock->startTimer(5, [&] { timer.reset(); });
    timer = clock->startTimer(5, [&] { secondFired = true; });
    clock->advance(5);
    EXPECT_FALSE(secondFired);
    EXPECT_EQ(clock->pending(), 0);

    auto orphan = clock->startTimer(5, [] {});
    clock.reset();
    EXPECT_FALSE(orphan->active());
}

TEST(SystemClock, FiresOnTheEventLoopUnlessDropped)
{
    SystemClock clock;
    QStringList fired;
    auto dropped = clock.startTimer(0, [&] { fired.append("dropped"); });
    auto kept = clock.startTimer(20, [&] { fired.append("kept"); });
    EXPECT_TRUE(dropped->active());
    dropped.reset();
    EXPECT_TRUE(fired.isEmpty());
    // The dropped delay was due first: had it fired, it would be listed before the kept one.
    ASSERT_TRUE(waitUntil([&] { return !fired.isEmpty(); }, 5000));
    EXPECT_EQ(fired, QStringList{"kept"});
    EXPECT_FALSE(kept->active());

    // A callback that drops its own handle.
    std::unique_ptr<Clock::Timer> self;
    bool ran = false;
    self = clock.startTimer(0, [&] {
        self.reset();
        ran = true;
    });
    ASSERT_TRUE(waitUntil([&] { return ran; }, 5000));
    EXPECT_FALSE(self);
}

} // namespace
