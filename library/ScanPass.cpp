#include "ScanPass.h"

#include "AudioScanner.h"

#include <QElapsedTimer>

#include <pthread.h>
#include <system_error>
#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr int passNiceness = 5;
} // namespace

ScanPass::ScanPass(Inputs inputs, QObject *parent) : QObject(parent)
{
    const auto shared = std::make_shared<const Inputs>(std::move(inputs));
    try {
        m_thread = std::thread([this, shared] {
            ::pthread_setname_np(::pthread_self(), "quorl-scan-pass");
            // A pass runs while the user works: it yields the processor to the windows and previews.
            // Linux keeps a nice value per thread, and the helpers the pass starts inherit it (Qt's
            // low priority changes nothing under the default scheduling policy). Only a little
            // lower: a quit waits for the file in hand, and a thread cannot raise its priority
            // again, so on a busy machine a much nicer pass would hold the quit up (nice 10: up to
            // 85 ms from the stop to the join under a load of 11 on two cores, nice 5: up to 64).
            ::setpriority(PRIO_PROCESS, ::gettid(), passNiceness);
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

bool ScanPass::ended() const
{
    return m_ended.load();
}

void ScanPass::run(const Inputs &inputs)
{
    AudioScanner scanner(inputs.request, inputs.snapshot, inputs.categories, inputs.downloads);
    scanner.setFutureSightings(inputs.sightings);
    scanner.setControl(m_control);
    ScanOutput output = scanner.run([this](qint64 scanned) { postProgress(scanned); });
    if (scanner.stopped()) {
        m_ended.store(true);
        return;
    }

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
    m_ended.store(true);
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
