#pragma once

#include "FileReading.h"
#include "PassControl.h"

#include <condition_variable>
#include <deque>
#include <mutex>

class ScanHelpers;

// Reads files for a scan pass on helper threads while the pass walks on, and hands the readings
// back in the order the files were queued, so that the pass applies them in walk order.
// Belongs to the pass's thread: only it queues and takes. The helpers' tasks refer to this
// object, so the helpers must be stopped before it goes. Once the pass is asked to stop, no
// further file is read: its reading is handed back empty.
class ReadAhead {
public:
    struct Job {
        QString path;
        bool withMetadata = false;
    };

    ReadAhead(ScanHelpers &helpers, PassControl &control);
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    void push(Job job);
    // Whether the oldest queued file's reading is complete, so that taking it would not wait.
    bool frontReady() const;
    // The oldest queued file's reading. When no helper has begun it, this thread reads it;
    // while a helper is on it, this thread reads a later queued file rather than wait idle.
    FileReading takeFront();

private:
    enum class State { Queued, Reading, Done };
    struct Slot {
        Job job;
        State state = State::Queued;
        FileReading reading;
    };

    // Reads the oldest file no one reads yet, if there is one, the lock released meanwhile.
    void readNext(std::unique_lock<std::mutex> &lock);

    ScanHelpers &m_helpers;
    PassControl &m_control;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;  // a reading is complete
    // Oldest first. A deque keeps references to its elements while others come and go at its ends,
    // and a slot leaves only once it is done, so a reader's slot stays where it is.
    std::deque<Slot> m_slots;
    std::deque<Slot *> m_waiting;  // the queued slots no one reads yet, oldest first
};
