#pragma once

#include "HugePages.h"

#include <cstddef>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <utility>

// A fixed number of values of a type whose all-zero bytes are a valid value, in fresh pages of
// their own: the kernel hands them out zeroed (nothing is written to clear them) and, when the
// array is large, in huge pages where it grants them on request. For tables filled once during a
// load and dropped after it.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    // Throws std::bad_alloc when the pages cannot be had, as a vector would.
    explicit ZeroedArray(std::size_t count) : m_size(count)
    {
        if (count == 0)
            return;
        const std::size_t bytes = count * sizeof(T);
        void *pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        adviseHugePages(pages, bytes);
        m_data = static_cast<T *>(pages);
    }
    ZeroedArray(ZeroedArray &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
    {
    }
    ZeroedArray &operator=(ZeroedArray &&other) noexcept
    {
        ZeroedArray gone(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }
    ZeroedArray(const ZeroedArray &) = delete;
    ZeroedArray &operator=(const ZeroedArray &) = delete;
    ~ZeroedArray()
    {
        if (m_data)
            ::munmap(m_data, m_size * sizeof(T));
    }

    std::size_t size() const { return m_size; }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }

private:
    T *m_data = nullptr;
    std::size_t m_size = 0;
};
