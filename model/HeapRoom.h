#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORL_HEAP_ROOM 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUORL_HEAP_ROOM 0
#endif
#endif
#ifndef QUORL_HEAP_ROOM
#ifdef __GLIBC__
#define QUORL_HEAP_ROOM 1
#else
#define QUORL_HEAP_ROOM 0
#endif
#endif

// Room in the calling thread's malloc heap for the small blocks it is about to allocate in bulk
// (a piece's texts, the records table's entries), advised for huge pages before any of it is touched.
//
// A load builds millions of small blocks; each 4 KiB page of them costs a page fault on first
// touch (7–9 µs on the virtual machines measured, more than decoding what the page holds).
// malloc carves small blocks one after another from the top of the thread's heap, so a large
// block allocated there and freed at once leaves that stretch of the heap as the place the next
// small blocks come from: advised while held, it is filled in 2 MiB pages where the kernel grants
// them (transparent huge pages "always" or "madvise"; with "never" nothing changes).
//
// Only public behaviour is relied on: a block malloc returns may be advised, advice stays with
// the pages when the block is freed, and where a block lands is checked, not assumed. Freeing
// the first such block, when malloc had mapped it on its own, raises malloc's threshold for
// mapping blocks on their own to its size (30 MiB), as freeing any block of that size does.
// A thread's heap holds 64 MiB at most: near its end a large block goes elsewhere, and smaller
// rooms are tried (down to 3 MiB); the last few megabytes of each heap stay in small pages.
class HeapRoom {
public:
    // Whether rooms are reserved at all: only over glibc's own malloc. A sanitizer's allocator
    // keeps small blocks apart from large ones, so there a room would only cost time.
    static constexpr bool active() { return QUORL_HEAP_ROOM != 0; }

    // Makes sure that the next `bytes` or so that this thread allocates in small blocks come from
    // advised room, reserving fresh room when the last one is (nearly) used up. Cheap when there
    // is room: one small block allocated and freed.
    void prepare(std::size_t bytes);

    // The size of the room reserved at a time: below the largest block glibc lets its mapping
    // threshold rise to (32 MiB), so that the second allocation comes from the heap.
    static constexpr std::size_t roomBytes = std::size_t(30) << 20;

    // Gives the pages of freed small blocks back to the system. A large state let go (a million
    // sounds' strings and table entries) leaves hundreds of megabytes free inside the heaps, which
    // malloc keeps: resident, they would count towards every later peak. Takes milliseconds to tens
    // of milliseconds for such heaps; nothing without glibc's malloc.
    static void giveBackFreed();

private:
    std::uintptr_t m_begin = 0;
    std::uintptr_t m_end = 0;
};
