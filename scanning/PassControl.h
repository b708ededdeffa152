#pragma once

#include <QtGlobal>
#include <atomic>

// What the owner of a scan pass shares with the pass's threads: the request to stop, which every
// thread of the pass checks before it begins a file, and the count of files begun. A thread that
// finds the request set begins nothing more, so once stop is asked each thread finishes at most
// the file it had already begun.
// Any thread.
class PassControl {
public:
    // The request first, then the count: a thread whose check came before the request has its file
    // in the count or begins it after, and its next check finds the request (all orders are
    // sequentially consistent), so the count grows afterwards by at most one file per thread.
    void requestStop()
    {
        if (m_stop.exchange(true))
            return;
        m_begunAtStop.store(m_begun.load());
    }
    bool stopRequested() const { return m_stop.load(); }

    // Called by a thread of the pass before it begins to read a file: false once stop is asked,
    // and then the file is left alone.
    bool beginFile()
    {
        if (stopRequested())
            return false;
        m_begun.fetch_add(1);
        return true;
    }

    // Files begun so far, and when stop was asked (-1 while it is not).
    qint64 filesBegun() const { return m_begun.load(); }
    qint64 filesBegunAtStop() const { return m_begunAtStop.load(); }

    // Set by the owner once every thread of the pass has been joined after a stop request: the
    // nanoseconds from the request to the join (-1 until then).
    void setJoined(qint64 nanosecondsAfterStop) { m_joinedAfter.store(nanosecondsAfterStop); }
    bool joined() const { return m_joinedAfter.load() >= 0; }
    qint64 stopToJoinedNanoseconds() const { return m_joinedAfter.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_begun{0};
    std::atomic<qint64> m_begunAtStop{-1};
    std::atomic<qint64> m_joinedAfter{-1};
};
