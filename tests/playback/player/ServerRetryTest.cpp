// The sound-server retry: how long previews leave the server alone after it could not be reached,
// and when the closed sinks are deleted. Both run on a clock the test moves.
#include "ManualClock.h"
#include "RetiredSinks.h"
#include "ServerRetry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <vector>

namespace {

// The sixth failure repeats 4000 to show that the doubling stops there.
TEST(ServerRetryTest, WaitsDoubleAfterEachFailureUpToTheLongestAndASuccessEndsThem)
{
    ManualClock clock;
    ServerRetry retry(clock.function());
    EXPECT_TRUE(retry.mayTry());
    const std::vector<qint64> waits = {250, 500, 1000, 2000, 4000, 4000};
    for (const qint64 wait : waits) {
        retry.failed();
        EXPECT_EQ(retry.waitMs(), wait);
        EXPECT_FALSE(retry.mayTry());
        // The clock stops 1 ms short of the end and then exactly on it, 249 ms and 250 ms for the
        // first wait, so a wait counts as over at its very last millisecond.
        clock.advance(double(wait - 1) / 1000);
        EXPECT_FALSE(retry.mayTry()) << "1 ms before the end of a " << wait << " ms wait";
        clock.advance(0.001);
        EXPECT_TRUE(retry.mayTry()) << "at the end of a " << wait << " ms wait";
    }
    retry.succeeded();
    EXPECT_EQ(retry.waitMs(), 0);
    EXPECT_TRUE(retry.mayTry());
    retry.failed();
    EXPECT_EQ(retry.waitMs(), 250) << "a success starts the waits over";
}

// A QPointer turns null when its object is deleted, which is how the tests see a sink go. The
// delays are in milliseconds: 0 goes at the first sweep, 2000 once the clock has moved exactly two
// seconds.
TEST(RetiredSinksTest, EachSinkGoesWhenItsTimeHasPassed)
{
    ManualClock clock;
    RetiredSinks holder(clock.function());
    QPointer<QObject> withStream = new QObject;
    QPointer<QObject> withoutStream = new QObject;
    holder.retire(withStream, 2000);
    holder.retire(withoutStream, 0);
    holder.sweep();
    EXPECT_TRUE(withStream);
    EXPECT_FALSE(withoutStream);
    clock.advance(1.999);
    holder.sweep();
    EXPECT_TRUE(withStream);
    clock.advance(0.001);
    holder.sweep();
    EXPECT_FALSE(withStream);
    EXPECT_EQ(holder.held(), 0);
}

// No clock is passed and sweep() is not called, so the holder has to delete the sink by itself
// after 20 ms.
TEST(RetiredSinksTest, TheEventLoopDeletesThemWithoutBeingAsked)
{
    RetiredSinks holder;
    QPointer<QObject> sink = new QObject;
    holder.retire(sink, 20);
    EXPECT_TRUE(sink);
    EXPECT_TRUE(waitUntil([&] { return sink.isNull(); }, 5000));
}

// The clock stays put, so the 2000 ms cannot run out and the deletion must come from the holder's
// destruction.
TEST(RetiredSinksTest, WhatIsStillHeldGoesWithTheHolder)
{
    ManualClock clock;
    QPointer<QObject> sink = new QObject;
    {
        RetiredSinks holder(clock.function());
        holder.retire(sink, 2000);
        EXPECT_EQ(holder.held(), 1);
    }
    EXPECT_FALSE(sink);
}

} // namespace
