#include "PendingRecords.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

void PendingRecords::start(std::function<Records()> make, std::function<void(Records)> install,
                           std::function<void()> ready)
{
    m_install = std::move(install);
    m_coming = m_maker.future([this, make = std::move(make), ready = std::move(ready)](const JobPool::StopFlag &) {
        // The window is being built meanwhile on the main thread, on a machine of two cores:
        // this thread yields to it (a nice value is per thread on Linux).
        const pid_t thread = ::gettid();
        const int before = ::getpriority(PRIO_PROCESS, id_t(thread));
        ::setpriority(PRIO_PROCESS, id_t(thread), std::max(before, 10));
        Records made = make();
        ::setpriority(PRIO_PROCESS, id_t(thread), before);
        // Runs on this object's thread once the table is handed over (get() waits for the return
        // below), and not at all once this object is gone.
        QMetaObject::invokeMethod(
            this,
            [this, ready] {
                settle();
                ready();
            },
            Qt::QueuedConnection);
        return made;
    });
}

void PendingRecords::settle()
{
    if (!m_coming.valid())
        return;
    Records records = m_coming.get();
    m_install(std::move(records));
}
