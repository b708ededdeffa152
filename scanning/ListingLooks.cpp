/*
 * Walk and helper each claim an entry by exchanging Free for their own mark in its atomic state,
 * so a slot of m_looks has at most one writer and no lock is needed.
 */
#include "ListingLooks.h"

ListingLooks::ListingLooks(std::size_t count, Look look)
    : m_count(count), m_look(std::move(look)), m_looks(count), m_states(new std::atomic<int>[count])
{
    for (std::size_t i = 0; i < count; ++i)
        m_states[i].store(Free, std::memory_order_relaxed);
}

EntryLook ListingLooks::take(std::size_t index)
{
    int state = Free;
    if (m_states[index].compare_exchange_strong(state, Passed, std::memory_order_acquire))
        return m_look(index);
    // The failed exchange also loads with acquire, which makes the helper's finished look visible
    // here before it is moved out.
    if (state == Helped)
        return std::move(m_looks[index]);
    return m_look(index);
}

void ListingLooks::takeFromTheBack(const PassControl &control)
{
    for (std::size_t index = m_count; index-- > 0;) {
        if (control.stopRequested())
            return;
        int state = Free;
        if (!m_states[index].compare_exchange_strong(state, Helping, std::memory_order_relaxed))
            return;
        m_looks[index] = m_look(index);
        // The walk reads a look only once it is marked complete.
        m_states[index].store(Helped, std::memory_order_release);
    }
}
