#include "PendingRecords.h"

void PendingRecords::start(std::function<Records()> make, std::function<void(Records)> install,
                           std::function<void()> ready)
{
    m_install = std::move(install);
    m_coming = m_maker.future([this, make = std::move(make), ready = std::move(ready)](const JobPool::StopFlag &) {
        Records made = make();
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
