#pragma once

#include "JobPool.h"
#include "ScanRecord.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <future>

// The records table of a start from the snapshot, made on a thread of its own while the window
// comes up: hashing a million paths into a table takes longer than the whole start may. Only
// scans and changes need it; whoever needs it first takes it (settle(), waiting for it if it is
// still being made). Main thread only.
class PendingRecords : public QObject {
public:
    using Records = QHash<QString, ScanRecord>;

    PendingRecords() = default;
    // Waits for a table being made.
    ~PendingRecords() override = default;

    // Starts making the table with `make` on the worker. `install` gets it on this thread, from
    // the first settle(); `ready` runs once it is installed, by a queued call when it is done.
    void start(std::function<Records()> make, std::function<void(Records)> install, std::function<void()> ready);
    // Whether the table is still to be installed.
    bool pending() const { return m_coming.valid(); }
    // Installs the table now, waiting for it if it is being made; nothing when it is installed.
    void settle();

private:
    std::future<Records> m_coming;
    std::function<void(Records)> m_install;
    // Last: destroyed first, so a table being made is finished before the rest goes.
    JobPool m_maker{1};
};
