#include "ClipDrag.h"

#include "ClipMimeData.h"

#include <QCoreApplication>
#include <QDrag>
#include <QPointer>
#include <QThreadPool>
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
    const QPointer<ClipDrag> weak(this);
    // The export gets copies of what it needs; its answer comes back through the future (for a
    // drop that waits) and a queued call (for the window).
    QThreadPool::globalInstance()->start([weak, promise, path, name, start, end, cache = m_cache] {
        ClipResult result = exportClip(path, name, start, end, cache);
        promise->set_value(result);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, result] {
                if (weak)
                    emit weak->exported(result);
            },
            Qt::QueuedConnection);
    });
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
