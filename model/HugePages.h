#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

// Large buffers (the state file's text and its parse, the lists a load fills) are touched once, page
// by page; where a page fault costs microseconds that dominates, so ask for huge pages where the
// kernel offers them on request. Only the whole 2 MiB pages inside the range are advised, and only
// when there are at least `leastPages` of them (advice splits the mapping it falls in).
inline void adviseHugePages(const void *start, std::size_t size, std::size_t leastPages = 4)
{
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    if (size < leastPages * huge)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(start) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}
