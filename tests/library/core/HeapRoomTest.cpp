// The room HeapRoom reserves is where the thread's next small blocks come from, and it is advised
// for huge pages before they are touched.

#include "HeapRoom.h"
#include "HugePageAdvice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The share of `count` small blocks, allocated one after another on a thread of their own, that
// lie in memory advised for huge pages; room is prepared before each run of 10,000 of them.
double advisedShare(int count)
{
    double share = 0;
    std::thread([&] {
        HeapRoom room;
        std::vector<void *> blocks;
        blocks.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            if (i % 10000 == 0)
                room.prepare(10000 * 200);
            blocks.push_back(std::malloc(40 + size_t(i % 7) * 20));
        }
        int advised = 0;
        // Every hundredth block: reading the mapping table per block would take long.
        int looked = 0;
        for (int i = 0; i < count; i += 100, ++looked)
            advised += HugePageAdvice::advised(blocks[size_t(i)]) ? 1 : 0;
        for (void *block : blocks)
            std::free(block);
        share = double(advised) / double(looked);
    }).join();
    return share;
}

TEST(HeapRoomTest, SmallBlocksComeFromRoomAdvisedForHugePages)
{
    if (!HeapRoom::active())
        GTEST_SKIP() << "rooms are reserved over glibc's malloc only, not a sanitizer's";
    if (!HugePageAdvice::supported())
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    // 80,000 blocks of 100 bytes on average: about 10 MB, past the first 2 MiB of a room, which
    // cannot be advised when the room does not begin on a 2 MiB boundary.
    // (The system's default, "always" or not, does not show as advice: without the room none is.)
    EXPECT_GT(advisedShare(80000), 0.6);
}

} // namespace
