#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

// Large buffers (the state file's text and its parse) are touched once, page by page; where a page
// fault costs microseconds that dominates, so ask for huge pages where the kernel offers them on request.
inline void adviseHugePages(const void *start, std::size_t size)
{
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    if (size < 4 * huge)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(start) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}
