#pragma once

#include "AudioState.h"
#include "Category.h"
#include "FutureSightings.h"
#include "PassControl.h"
#include "PassResult.h"
#include "ScanRequest.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

// One scan pass, run by one AudioScanner on a batch-scheduled thread this object owns (named
// quorl-scan-pass; the scanner's helpers are quorl-scan-help). The pass works
// on value copies and never touches its owner. What it reports arrives as this object's signals, on
// the thread this object lives on (the main thread): events posted to this object, so that they die
// with it. Stopping asks every thread of the pass to begin no further file and waits for the
// pass's thread, which has joined its helpers by then; a stopped pass hands back nothing.
// Destroying the object stops the pass: nothing it began can report after that.
class ScanPass : public QObject {
    Q_OBJECT

public:
    struct Inputs {
        ScanRequest request;
        AudioState snapshot;
        QList<Category> categories;
        QString downloads;
        FutureSightings sightings;
    };

    // The pass starts at once.
    explicit ScanPass(Inputs inputs, QObject *parent = nullptr);
    ~ScanPass() override;
    ScanPass(const ScanPass &) = delete;
    ScanPass &operator=(const ScanPass &) = delete;

    // Asks the pass to stop and joins its thread, which has joined its helpers by then. Nothing is
    // reported afterwards. The time from the request to the join goes to control().
    void stop();
    // The stop request and the count of files begun, shared with the pass's threads; kept by whoever
    // wants to look at them after the pass is gone.
    std::shared_ptr<const PassControl> control() const { return m_control; }

signals:
    // `scanned` files inspected so far. At most one delivery waits at any time: it carries the latest count.
    void progressed(qint64 scanned);
    // The pass finished (it was not stopped): its result, and the future-dated files it still puts off.
    void finished(const PassResult &result, const FutureSightings &stillOpen);

private:
    void run(const Inputs &inputs);
    void postProgress(qint64 scanned);

    const std::shared_ptr<PassControl> m_control = std::make_shared<PassControl>();
    // Progress crosses to this object's thread through one slot: the pass keeps only the latest
    // count and posts a delivery only when none is waiting, so a fast pass cannot flood the event loop.
    std::atomic<qint64> m_latest{0};
    std::atomic<bool> m_progressPending{false};
    // Declared last: joined (by stop) while everything it uses is whole.
    std::thread m_thread;
};
