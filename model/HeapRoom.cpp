#include "HeapRoom.h"

#if QUORL_HEAP_ROOM
#include <malloc.h>
#endif

#include "HugePages.h"

#include <cstdlib>

namespace {
constexpr std::size_t probeBytes = 64 << 10;
// One huge page past the one the room begins in and part of the next: less is not worth a call.
constexpr std::size_t leastRoomBytes = std::size_t(3) << 20;
}

void HeapRoom::prepare(std::size_t bytes)
{
#if QUORL_HEAP_ROOM
    if (bytes >= roomBytes / 2)
        return;   // more than one room holds: left to the allocator as it is
    // Where the next small blocks come from: a block too large for the per-thread caches and
    // the small-block lists lands at the heap's top, or in a large free gap that is used first.
    void *probe = std::malloc(probeBytes);
    if (!probe)
        return;
    const auto next = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    if (next >= m_begin && next < m_end && m_end - next >= bytes)
        return;

    // A block of this size is mapped on its own until one has been freed (glibc then raises its
    // threshold to that size), so the first one may not lie in the heap: the second one does.
    // Near the end of a heap (64 MiB at most) a large block goes to another heap, which this
    // thread's small blocks will not use yet: a smaller room is tried then.
    m_begin = m_end = 0;
    for (std::size_t size = roomBytes; size >= leastRoomBytes; size /= 2) {
        std::free(std::malloc(size));
        void *block = std::malloc(size);
        if (!block)
            return;
        const auto begin = reinterpret_cast<std::uintptr_t>(block);
        const bool here = begin >= next - 64 && begin <= next + probeBytes;
        if (here)
            adviseHugePages(block, size, 1);
        std::free(block);
        if (here) {
            // A room smaller than asked for (the heap's last stretch) still serves; the next call
            // reserves more.
            m_begin = begin;
            m_end = begin + size;
            return;
        }
    }
#else
    (void)bytes;
#endif
}

void HeapRoom::giveBackFreed()
{
#if QUORL_HEAP_ROOM
    ::malloc_trim(0);
#endif
}
