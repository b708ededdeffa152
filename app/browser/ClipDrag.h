#pragma once

#include "ClipExport.h"
#include "JobPool.h"

#include <QObject>
#include <future>
#include <optional>

class QMimeData;
class QWidget;

// Drags a part of a sound out of the waveform as a clip of its own. The export runs on a lane
// of its own (one thread, behind no other work) from the moment the button goes down inside the selection; the drag then waits at
// most kWaitMs for it, so a short clip is usually complete before the drag starts, and a long
// one is waited for when the drop target asks for the file. Main thread only.
class ClipDrag : public QObject {
    Q_OBJECT

public:
    static constexpr int kWaitMs = 150;

    explicit ClipDrag(QObject *parent = nullptr);

    // Where clips are written (the standard cache unless a test says otherwise).
    void setCache(const ClipCache &cache) { m_cache = cache; }

    // Starts exporting frames `start` … `end - 1` of the file at `path`, named after `name`,
    // unless that export is already under way or done.
    void prepare(const QString &path, const QString &name, qint64 start, qint64 end);
    // The drag item of the export prepare started last, or nothing before any.
    QMimeData *mimeData() const;
    // Waits at most `ms` for that export; true once it is done.
    bool waitForExport(int ms) const;
    // Runs the drag of that clip from `source`, after waiting at most kWaitMs for the export.
    void drag(QWidget *source);

signals:
    // An export has finished (delivered on the main thread).
    void exported(const ClipResult &result);

private:
    struct Job {
        QString path;
        qint64 start = 0;
        qint64 end = 0;
        std::shared_future<ClipResult> clip;
    };
    ClipCache m_cache = ClipCache::standard();
    std::optional<Job> m_job;
    // Last: destroyed first, so an export under way completes before the rest goes.
    JobPool m_lane{1};
};
