#include "ClipDrag.h"

#include "ClipMimeData.h"

#include <QDrag>
#include <QWidget>
#include <chrono>
#include <memory>

ClipDrag::ClipDrag(QObject *parent) : QObject(parent)
{
}

void ClipDrag::prepare(const QString &path, const QString &name, qint64 start, qint64 end)
{
    if (m_job && m_job->path == path && m_job->start == start && m_job->end == end)
        return;
    auto promise = std::make_shared<std::promise<ClipResult>>();
    m_job = Job{path, start, end, promise->get_future().share()};
    // The export gets copies of what it needs; its answer comes back through the future (for a
    // drop that waits) and a queued call (for the window). Clips have a lane of their own, so a
    // drop never waits behind a waveform's decode.
    m_lane.run(
        [promise, path, name, start, end, cache = m_cache](const JobPool::StopFlag &) {
            ClipResult result = exportClip(path, name, start, end, cache);
            promise->set_value(result);
            return result;
        },
        [this](const ClipResult &result) { emit exported(result); });
}

QMimeData *ClipDrag::mimeData() const
{
    if (!m_job)
        return nullptr;
    return new ClipMimeData(m_job->clip);
}

bool ClipDrag::waitForExport(int ms) const
{
    return m_job && m_job->clip.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

void ClipDrag::drag(QWidget *source)
{
    if (!m_job)
        return;
    waitForExport(kWaitMs);
    auto *drag = new QDrag(source);
    drag->setMimeData(mimeData());
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
