#include "BrowserFixture.h"
#include "BrowserTable.h"
#include "ClipDrag.h"
#include "LatestJob.h"
#include "WaveView.h"
#include "WorkerGate.h"

#include <QFile>
#include <atomic>
#include <functional>
#include <QLabel>
#include <unistd.h>

namespace {

using SelectionSteps = BrowserFixture;

// Holds the overview worker at its gate for as long as it lives; however the test ends, it lets
// the worker go and waits for it, so the window can be closed.
class HeldDecodes {
public:
    explicit HeldDecodes(LatestJob &decodes, std::function<void()> onArrival = {}) : m_decodes(decodes)
    {
        m_decodes.setBeforeWork([this, onArrival] {
            if (onArrival)
                onArrival();
            gate.pass();
        });
    }
    ~HeldDecodes()
    {
        gate.open();
        m_decodes.waitUntilIdle();
        m_decodes.setBeforeWork({});
    }

    WorkerGate gate;

private:
    LatestJob &m_decodes;
};

// Stepping down a list of long sounds, as with the arrow keys: every selection replaces the
// decode of the one before, so only the sound the user stops on is decoded to the end, and its
// waveform does not wait for the others'.
TEST_F(SelectionSteps, OnlyTheLastOfThirtyLongSoundsIsDecodedAndItsWaveformComesAtOnce)
{
    constexpr int count = 30;
    // Two minutes each; one file under thirty names (hard links), so they cost one write.
    const QString first = dir.filePath(QStringLiteral("long-01.wav"));
    ASSERT_TRUE(writeTestWav(first, 120.0, 22050, 440));
    Catalog steps = catalog;
    steps.items.clear();
    for (int i = 1; i <= count; ++i) {
        const QString path = dir.filePath(QStringLiteral("long-%1.wav").arg(i, 2, 10, QLatin1Char('0')));
        if (i > 1) {
            ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(path).constData()), 0);
        }
        steps.items.append(testSound(QStringLiteral("long-%1").arg(i), QStringLiteral("长音 %1").arg(i), path,
                                     QStringLiteral("Dunmere"), QStringLiteral("自然与环境")));
    }
    catalog = steps;
    launch();
    ASSERT_EQ(controller->resultsModel().rowCount(), count);

    // The worker is held before each job's work until every selection has been made: whatever
    // it had taken by then is cancelled, and the rest never reach it.
    LatestJob &decodes = controller->playback().overviewJob();
    std::atomic<int> reachedWorker{0};
    HeldDecodes held(decodes, [&reachedWorker] { ++reachedWorker; });
    for (int row = 0; row < count; ++row) {
        views().results->selectRow(row);
        QCoreApplication::processEvents();
    }
    const QString last = QStringLiteral("long-%1").arg(count);
    ASSERT_EQ(browser().selected()->id, last);
    held.gate.open();

    ASSERT_EQ(waitForOverview(last), true);
    decodes.waitUntilIdle();
    QCoreApplication::sendPostedEvents();
    // The last sound's decode came right after the one the worker held, not after 29 decodes.
    EXPECT_LE(reachedWorker.load(), 2);
    const LatestJob::Counts counts = decodes.counts();
    EXPECT_EQ(counts.started, count);
    EXPECT_EQ(counts.finished, 1);
    EXPECT_EQ(counts.cancelled, count - 1);
    // Only the last sound's overview reached the window, whole.
    EXPECT_EQ(overviews->size(), 1);
    EXPECT_EQ(views().wave->peaks().size(), 280u);
    EXPECT_EQ(views().time->text(), "0:00.00 / 2:00.00");
}

// A clip dragged out while the selected sound's waveform is still being decoded is exported on
// a lane of its own: the drop waits for its own export only.
TEST_F(SelectionSteps, AClipIsExportedWhileAWaveformDecodeIsUnderWay)
{
    ClipCache cache;
    cache.folder = dir.filePath(QStringLiteral("clips"));
    ClipDrag &clips = controller->playback().clipDrag();
    clips.setCache(cache);
    LatestJob &decodes = controller->playback().overviewJob();
    HeldDecodes held(decodes);
    views().results->selectRow(2);
    // The riser's decode has reached the worker and is held there, unfinished.
    held.gate.arrived.acquire();

    QSignalSpy exported(&clips, &ClipDrag::exported);
    ClipResult clip;
    QObject::connect(&clips, &ClipDrag::exported, &clips, [&clip](const ClipResult &result) { clip = result; });
    const Sound &whoosh = catalog.items.at(0);
    clips.prepare(whoosh.path, whoosh.name, 2205, 8820);
    ASSERT_TRUE(exported.wait());
    EXPECT_TRUE(clip.error.isEmpty()) << clip.error.toStdString();
    EXPECT_TRUE(QFile::exists(clip.path));
    EXPECT_TRUE(clips.waitForExport(0));
    EXPECT_TRUE(decodes.busy());

    held.gate.open();
    ASSERT_EQ(waitForOverview(QStringLiteral("riser-1")), true);
}

} // namespace
