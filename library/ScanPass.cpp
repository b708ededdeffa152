#include "ScanPass.h"

#include "AudioScanner.h"

#include <QElapsedTimer>

#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <sys/resource.h>
#include <unistd.h>

ScanPass::ScanPass(Inputs inputs, QObject *parent) : QObject(parent)
{
    const auto shared = std::make_shared<const Inputs>(std::move(inputs));
    try {
        m_thread = std::thread([this, shared] {
            ::pthread_setname_np(::pthread_self(), "quorl-scan-pass");
            // A pass runs while the user works: as a batch thread it never preempts the windows or
            // the previews when it wakes, and the helpers it starts inherit that (Qt's low
            // priority changes nothing under the default policy). Its share of the processor is
            // not lowered (no nice value): a quit waits for the file in hand, and an unprivileged
            // thread cannot raise its priority again, so a nicer pass held the quit up on a busy
            // machine (nice 10: up to 85 ms from the stop to the join, against 1-20 ms as a batch
            // thread, two cores under a load of 5-11).
            const sched_param batch{};
            ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &batch);
            run(*shared);
        });
    } catch (const std::system_error &) {
        // No thread to be had: the pass runs here, holding up this thread, rather than never.
        run(*shared);
    }
}

ScanPass::~ScanPass()
{
    stop();
}

void ScanPass::stop()
{
    if (!m_thread.joinable())
        return;
    QElapsedTimer sinceStop;
    sinceStop.start();
    m_control->requestStop();
    m_thread.join();
    m_control->setJoined(sinceStop.nsecsElapsed());
}

void ScanPass::run(const Inputs &inputs)
{
    AudioScanner scanner(inputs.request, inputs.snapshot, inputs.categories, inputs.downloads);
    scanner.setFutureSightings(inputs.sightings);
    scanner.setControl(m_control);
    ScanOutput output = scanner.run([this](qint64 scanned) { postProgress(scanned); });
    if (scanner.stopped())
        return;

    PassResult result{std::move(output), inputs.request, inputs.snapshot.items, false};
    result.itemsAsBefore = result.output.items == inputs.snapshot.items;
    // Posted to this object: the event goes with it if it is destroyed before the event is delivered,
    // and it cannot be destroyed before this thread has returned.
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result), stillOpen = scanner.futureSightings()] {
            if (!m_control->stopRequested())
                emit finished(result, stillOpen);
        },
        Qt::QueuedConnection);
}

void ScanPass::postProgress(qint64 scanned)
{
    m_latest.store(scanned);
    if (m_progressPending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_progressPending.store(false);
            if (!m_control->stopRequested())
                emit progressed(m_latest.load());
        },
        Qt::QueuedConnection);
}
