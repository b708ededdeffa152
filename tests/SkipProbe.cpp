// A program for the skip-reporting check only: each case passes, skips or fails as named, so that
// a ctest run of chosen cases shows how the suite reports each mix. Never registered on its own.
#include <gtest/gtest.h>

TEST(Probe, Passes)
{
    SUCCEED();
}

TEST(Probe, Skips)
{
    GTEST_SKIP() << "the probe's part is missing\nsecond line, not listed";
}

TEST(Probe, Fails)
{
    ADD_FAILURE() << "the probe fails on purpose";
}
