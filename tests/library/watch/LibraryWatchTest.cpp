#include "AudioLibrary.h"
#include "LibraryNotices.h"
#include "AudioLibraryError.h"
#include "AudioScanner.h"
#include "DownloadWatcher.h"
#include "FileStamps.h"
#include "ManualClock.h"
#include "OutOfWatches.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <unistd.h>

namespace {

const QString watchText = AudioLibraryError::watchUnavailable().description();

// One pass of the event loop: the watch reads whatever the kernel has queued for it.
void readQueued() { QCoreApplication::processEvents(); }

// A library on a temporary store and Downloads folder, with every notice and pass start recorded.
// Its delays run on a manual clock; pass starts and ends are noted in that clock's milliseconds.
class LibraryWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        downloads = dir.filePath("Downloads");
        ASSERT_TRUE(QDir().mkdir(downloads));
    }

    void TearDown() override
    {
        // Let a running pass end before the library goes away.
        if (library)
            waitUntil([&] { return !library->busy(); }, 20000);
    }

    AudioLibrary &open(const QString &downloadsFolder)
    {
        Catalog seed;
        seed.categories = {Category{QStringLiteral("环境"), QStringLiteral("ambience")}};
        library = std::make_unique<AudioLibrary>(seed, store(), downloadsFolder);
        library->setClock(clock);
        followNotices(*library, [this](bool itemsChanged) {
            notices.append(itemsChanged);
            if (library->busy() && !wasBusy)
                passStarts.append(clock.elapsed());
            if (!library->busy() && wasBusy)
                passEnds.append(clock.elapsed());
            wasBusy = library->busy();
        });
        return *library;
    }

    AudioLibrary &open() { return open(downloads); }

    QString store() const { return dir.filePath("state/library.json"); }

    // Waits until `count` delays are due: after a change, the watch has read its events and
    // started a batch.
    bool armed(int count = 1) { return waitUntil([&] { return clock.pending() == count; }, 5000); }

    // Fires every delay due, and those they start, until none is left or a pass runs.
    void runDelays()
    {
        while (!library->busy() && clock.advanceToNext()) {
        }
    }

    // Waits until `count` passes have started and the last one has ended.
    bool passesDone(int count, int timeoutMs = 15000)
    {
        return waitUntil([&] { return passStarts.size() == count && !library->busy(); }, timeoutMs);
    }

    bool hasItem(const QString &path) const
    {
        const QList<Sound> &items = library->state().items;
        return std::any_of(items.begin(), items.end(), [&](const Sound &sound) { return sound.path == path; });
    }

    QString latestTrigger() const
    {
        const QList<ScanReport> &reports = library->state().recentReports;
        return reports.isEmpty() ? QString() : reports.front().trigger;
    }

    QTemporaryDir dir;
    QString downloads;
    // Declared before the library: it outlives it.
    ManualClock clock;
    std::unique_ptr<AudioLibrary> library;
    QList<bool> notices;
    QList<qint64> passStarts;
    QList<qint64> passEnds;
    bool wasBusy = false;
};

TEST_F(LibraryWatchTest, SwitchingOnWatchesAndScansDownloadsOnce)
{
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    lib.waitForWrites();
    EXPECT_TRUE(lib.watching());
    EXPECT_TRUE(lib.state().settings.watchDownloads);
    EXPECT_FALSE(lib.warning().has_value());
    ASSERT_TRUE(passesDone(1));
    EXPECT_EQ(latestTrigger(), QStringLiteral("下载目录初始化"));
    EXPECT_EQ(lib.state().recentReports.front().folders, QStringList{downloads});
    // Nothing else is due: the store lives outside Downloads, and the pass changed nothing there.
    readQueued();
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(10000);
    EXPECT_EQ(passStarts.size(), 1);
}

TEST_F(LibraryWatchTest, FilesCopiedWithinOneSecondMakeOneScanAfterTheLastBatch)
{
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));

    // Three finished downloads landing within a second: the first two in one batch, the third in
    // the next, each batch putting the scan off again.
    const auto land = [&](int i) {
        const QString path = downloads + QStringLiteral("/clip%1.wav").arg(i);
        return writeWav(path, i) && ageFile(path, 30);
    };
    ASSERT_TRUE(land(0));
    ASSERT_TRUE(armed());
    clock.advance(300);
    ASSERT_TRUE(land(1));
    readQueued();
    clock.advance(DownloadWatcher::latencyMs - 300);
    // The first batch is in: its scan is due in 1.5 s.
    EXPECT_EQ(clock.pending(), 1);
    EXPECT_EQ(clock.nextDue(), 1500);
    clock.advance(400);
    ASSERT_TRUE(land(2));
    ASSERT_TRUE(armed(2));
    clock.advance(DownloadWatcher::latencyMs);
    const qint64 lastBatch = clock.elapsed();
    EXPECT_EQ(clock.pending(), 1);

    clock.advance(1499);
    EXPECT_EQ(passStarts.size(), 1);
    clock.advance(1);
    ASSERT_EQ(passStarts.size(), 2);
    EXPECT_EQ(passStarts[1] - lastBatch, 1500);
    ASSERT_TRUE(passesDone(2));
    readQueued();
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(10000);
    EXPECT_EQ(passStarts.size(), 2);

    EXPECT_EQ(latestTrigger(), QStringLiteral("下载监测"));
    EXPECT_EQ(lib.state().recentReports.front().added, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(hasItem(downloads + QStringLiteral("/clip%1.wav").arg(i))) << i;
    EXPECT_TRUE(notices.contains(true));
}

// The download is put off by the first pass and taken by the retry. It lives in Downloads through
// a hard link, so the test ages it from outside without an event the watch would see: the
// scanner times files by the system clock, which the test does not move.
TEST_F(LibraryWatchTest, FileStillBeingWrittenIsPickedUpByTheRetry)
{
    const QString staged = dir.filePath("staging.wav");
    const QString path = downloads + "/fresh.wav";
    ASSERT_TRUE(writeWav(staged, 1));
    ASSERT_EQ(::link(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()), 0);
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));
    EXPECT_FALSE(hasItem(path));
    EXPECT_TRUE(lib.status().endsWith(QStringLiteral(" · 等待下载完成"))) << lib.status().toStdString();

    ASSERT_TRUE(ageFile(staged, 30));
    readQueued();
    // Only the retry is due, 3 s after the pass ended.
    ASSERT_EQ(clock.pending(), 1);
    EXPECT_EQ(passEnds[0] + clock.nextDue().value_or(0) - clock.elapsed(), 3000);
    clock.advance(2999);
    EXPECT_EQ(passStarts.size(), 1);
    clock.advance(1);
    ASSERT_TRUE(passesDone(2));
    EXPECT_EQ(passStarts[1] - passEnds[0], 3000);
    EXPECT_TRUE(hasItem(path));
    EXPECT_EQ(latestTrigger(), QStringLiteral("下载监测"));
    EXPECT_FALSE(lib.status().endsWith(QStringLiteral(" · 等待下载完成")));
}

TEST_F(LibraryWatchTest, FileInAFolderMadeAfterTheStartIsFound)
{
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));

    ASSERT_TRUE(QDir().mkpath(downloads + "/pack/inner"));
    ASSERT_TRUE(armed());
    clock.advance(DownloadWatcher::latencyMs);
    // The folders' batch is in and its scan due. The file written now makes a batch of its own,
    // which only a watch on the new inner folder can see.
    const QString path = downloads + "/pack/inner/hit.wav";
    ASSERT_TRUE(writeWav(path, 2));
    ASSERT_TRUE(ageFile(path, 30));
    ASSERT_TRUE(armed(2));
    runDelays();
    ASSERT_TRUE(passesDone(2));
    EXPECT_TRUE(hasItem(path));
    EXPECT_TRUE(lib.watching());
}

TEST_F(LibraryWatchTest, SwitchingOffCancelsThePendingWatchScan)
{
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));

    const QString path = downloads + "/late.wav";
    ASSERT_TRUE(writeWav(path, 3));
    ASSERT_TRUE(ageFile(path, 30));
    ASSERT_TRUE(armed());
    readQueued();
    clock.advance(DownloadWatcher::latencyMs);
    // The batch has been delivered; its scan is due 1.5 s later.
    ASSERT_EQ(clock.pending(), 1);
    ASSERT_EQ(clock.nextDue(), 1500);
    notices.clear();
    lib.setWatchDownloads(false);
    lib.waitForWrites();
    EXPECT_FALSE(lib.watching());
    EXPECT_FALSE(lib.state().settings.watchDownloads);
    EXPECT_FALSE(lib.warning().has_value());
    EXPECT_EQ(notices, QList<bool>{false});

    EXPECT_EQ(clock.pending(), 0);
    clock.advance(10000);
    EXPECT_EQ(passStarts.size(), 1);
    EXPECT_FALSE(hasItem(path));
}

TEST_F(LibraryWatchTest, FailedStartWarnsChecksDownloadsAndSwitchingOnAgainRetries)
{
    const QString missing = dir.filePath("NotYet");
    AudioLibrary &lib = open(missing);
    lib.setWatchDownloads(true);
    lib.waitForWrites();
    EXPECT_FALSE(lib.watching());
    EXPECT_EQ(lib.warning(), watchText);
    EXPECT_EQ(lib.watchProblem(), watchText);
    EXPECT_TRUE(lib.state().settings.watchDownloads);
    ASSERT_TRUE(passesDone(1));
    EXPECT_EQ(latestTrigger(), QStringLiteral("下载目录检查"));
    EXPECT_EQ(lib.state().recentReports.front().folders, QStringList{missing});
    // A later successful save shows the watch problem again.
    EXPECT_EQ(lib.warning(), watchText);
    lib.removeFolder(dir.filePath("other"));
    lib.waitForWrites();
    EXPECT_EQ(lib.warning(), watchText);

    ASSERT_TRUE(QDir().mkdir(missing));
    lib.setWatchDownloads(true);
    lib.waitForWrites();
    EXPECT_TRUE(lib.watching());
    EXPECT_FALSE(lib.warning().has_value());
    EXPECT_FALSE(lib.watchProblem().has_value());
    ASSERT_TRUE(passesDone(2));
    EXPECT_EQ(latestTrigger(), QStringLiteral("下载目录初始化"));
}

TEST_F(LibraryWatchTest, DownloadsThatIsAFileCannotBeWatched)
{
    const QString file = dir.filePath("Downloads.wav");
    ASSERT_TRUE(writeWav(file, 4));
    AudioLibrary &lib = open(file);
    lib.setWatchDownloads(true);
    lib.waitForWrites();
    EXPECT_FALSE(lib.watching());
    EXPECT_EQ(lib.warning(), watchText);
    ASSERT_TRUE(passesDone(1));
    EXPECT_EQ(latestTrigger(), QStringLiteral("下载目录检查"));
}

TEST_F(LibraryWatchTest, SwitchingOnWithAnUnreadableStateFileChangesNothing)
{
    QDir().mkpath(dir.filePath("state"));
    QFile damaged(store());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{ not json");
    damaged.close();

    AudioLibrary &lib = open();
    ASSERT_FALSE(lib.canSave());
    lib.setWatchDownloads(true);
    EXPECT_EQ(notices, QList<bool>{false});
    EXPECT_FALSE(lib.watching());
    EXPECT_FALSE(lib.state().settings.watchDownloads);
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(10000);
    EXPECT_TRUE(passStarts.isEmpty());
}

TEST_F(LibraryWatchTest, RemovingAFolderKeepsItsSoundsAndRecords)
{
    const QString folder = dir.filePath("Sounds");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/kept.wav";
    ASSERT_TRUE(writeWav(path, 5));
    AudioLibrary &lib = open();
    lib.addFolders({folder});
    ASSERT_TRUE(passesDone(1));
    ASSERT_TRUE(hasItem(path));
    ASSERT_TRUE(lib.state().records.contains(path));

    notices.clear();
    lib.removeFolder(folder);
    lib.waitForWrites();
    EXPECT_EQ(notices, QList<bool>{false});
    EXPECT_TRUE(lib.state().settings.folders.isEmpty());
    EXPECT_TRUE(hasItem(path));
    EXPECT_TRUE(lib.state().records.contains(path));
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(10000);
    EXPECT_EQ(passStarts.size(), 1);

    library.reset();
    AudioLibrary &reloaded = open();
    EXPECT_TRUE(reloaded.state().settings.folders.isEmpty());
    EXPECT_TRUE(hasItem(path));
    EXPECT_TRUE(reloaded.state().records.contains(path));
}

TEST_F(LibraryWatchTest, AddingAFolderAlreadyListedScansItAgain)
{
    const QString folder = dir.filePath("Sounds");
    const QString other = dir.filePath("Other");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QDir().mkdir(other));
    AudioLibrary &lib = open();
    lib.addFolders({folder, other});
    ASSERT_TRUE(passesDone(1));

    lib.addFolders({folder + "/sub/../"});
    ASSERT_TRUE(passesDone(2));
    EXPECT_EQ(lib.state().settings.folders, (QStringList{other, folder}));
    ASSERT_EQ(lib.state().recentReports.size(), 2);
    EXPECT_EQ(latestTrigger(), QStringLiteral("手动选择目录"));
    // Only the folder given is scanned again.
    EXPECT_EQ(lib.state().recentReports.front().folders, QStringList{folder});
}

TEST_F(LibraryWatchTest, AddedFoldersAreStandardisedAndSortedByCodePoint)
{
    AudioLibrary &lib = open();
    const QString root = dir.path();
    // U+FF21 sorts before U+1F3B5 by code point, after it by UTF-16 unit.
    lib.addFolders({root + "/b/../\U0001F3B5", root + "/./\uFF21", root + "/a/"});
    ASSERT_TRUE(passesDone(1));
    lib.addFolders({root + "/a"});
    ASSERT_TRUE(passesDone(2));
    EXPECT_EQ(lib.state().settings.folders,
              (QStringList{root + "/a", root + "/\uFF21", root + "/\U0001F3B5"}));
}

TEST_F(LibraryWatchTest, RemovingAFolderNotListedSavesAndNotifies)
{
    AudioLibrary &lib = open();
    ASSERT_FALSE(QFile::exists(store()));
    lib.removeFolder(dir.filePath("never-added"));
    lib.waitForWrites();
    EXPECT_EQ(notices, QList<bool>{false});
    EXPECT_TRUE(QFile::exists(store()));
    EXPECT_TRUE(passStarts.isEmpty());
}

// No pass ever looked for a Downloads folder that was not there.
void expectNoFailedPass(const AudioLibrary &lib)
{
    for (const ScanReport &report : lib.state().recentReports)
        EXPECT_EQ(report.failures, 0) << report.trigger.toStdString();
}

TEST_F(LibraryWatchTest, DeletedDownloadsIsAProblemUntilItIsBack)
{
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));
    notices.clear();

    ASSERT_TRUE(QDir(downloads).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return !lib.watching(); }, 3000));
    EXPECT_EQ(lib.warning(), watchText);
    EXPECT_EQ(lib.watchProblem(), watchText);
    EXPECT_FALSE(notices.isEmpty());
    EXPECT_TRUE(lib.state().settings.watchDownloads);
    // The deletion's batch arrives, but no scan is asked for while the folder is gone.
    ASSERT_EQ(clock.pending(), 1);
    clock.advance(10000);
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(passStarts.size(), 1);

    ASSERT_TRUE(QDir().mkdir(downloads));
    ASSERT_TRUE(waitUntil([&] { return lib.watching(); }, 3000));
    EXPECT_FALSE(lib.warning().has_value());
    EXPECT_FALSE(lib.watchProblem().has_value());

    // A download into the folder that came back is found.
    const QString path = downloads + "/back.wav";
    ASSERT_TRUE(writeWav(path, 7));
    ASSERT_TRUE(ageFile(path, 30));
    readQueued();
    runDelays();
    ASSERT_TRUE(waitUntil([&] { return hasItem(path) && !lib.busy(); }, 15000));
    EXPECT_EQ(latestTrigger(), QStringLiteral("下载监测"));
    expectNoFailedPass(lib);
}

TEST_F(LibraryWatchTest, DownloadsRenamedAwayIsNeverScannedThere)
{
    ASSERT_TRUE(QDir().mkpath(downloads + "/inner"));
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));

    const QString moved = dir.filePath("Moved");
    ASSERT_TRUE(QDir().rename(downloads, moved));
    ASSERT_TRUE(waitUntil([&] { return !lib.watching(); }, 3000));
    EXPECT_EQ(lib.warning(), watchText);
    // The move's batch asks for no scan while the folder is gone.
    ASSERT_EQ(clock.pending(), 1);
    clock.advance(10000);
    EXPECT_EQ(clock.pending(), 0);
    // Changes in the moved tree are none of the watch's business.
    ASSERT_TRUE(writeWav(moved + "/inner/elsewhere.wav", 8));
    ASSERT_TRUE(ageFile(moved + "/inner/elsewhere.wav", 30));
    readQueued();
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(passStarts.size(), 1);

    // A new Downloads folder with a file: the next pass is the one for it.
    ASSERT_TRUE(QDir().mkdir(downloads));
    const QString path = downloads + "/new.wav";
    ASSERT_TRUE(writeWav(path, 9));
    ASSERT_TRUE(ageFile(path, 30));
    ASSERT_TRUE(waitUntil([&] { return lib.watching(); }, 3000));
    readQueued();
    runDelays();
    ASSERT_TRUE(passesDone(2));
    EXPECT_TRUE(lib.watching());
    EXPECT_TRUE(hasItem(path));
    EXPECT_FALSE(hasItem(moved + "/inner/elsewhere.wav"));
    EXPECT_EQ(lib.state().recentReports.front().folders, QStringList{downloads});
    expectNoFailedPass(lib);
}

TEST_F(LibraryWatchTest, FolderLeftUnwatchedIsAProblemWhileTheWatchRuns)
{
    OutOfWatches limit;
    ASSERT_TRUE(QDir().mkpath(downloads + "/full"));
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    lib.waitForWrites();
    EXPECT_TRUE(lib.watching());
    EXPECT_EQ(lib.warning(), watchText);
    EXPECT_EQ(lib.watchProblem(), watchText);
    ASSERT_TRUE(passesDone(1));
    EXPECT_EQ(latestTrigger(), QStringLiteral("下载目录初始化"));

    ASSERT_TRUE(QDir().rmdir(downloads + "/full"));
    ASSERT_TRUE(waitUntil([&] { return !lib.watchProblem().has_value(); }, 3000));
    EXPECT_FALSE(lib.warning().has_value());
    EXPECT_TRUE(lib.watching());
}

// A download dated in the future: put off once, taken by the retry once its stamp held, and then
// no more retries.
TEST_F(LibraryWatchTest, FutureDatedDownloadIsTakenByOneRetry)
{
    const QString path = downloads + "/ahead.wav";
    ASSERT_TRUE(writeWav(path, 10));
    ASSERT_TRUE(ageFile(path, -3600));
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));
    EXPECT_FALSE(hasItem(path));
    EXPECT_EQ(lib.state().recentReports.front().deferred, 1);
    EXPECT_TRUE(lib.status().endsWith(QStringLiteral(" · 等待下载完成"))) << lib.status().toStdString();

    // The scanner times the stamp on the system clock from the moment the first pass saw it:
    // that much real time has to pass before the retry can take the file.
    const Date firstSeenBy = FileStamps::now();
    ASSERT_TRUE(waitUntil([&] { return FileStamps::now() - firstSeenBy >= AudioScanner::youngSeconds; }, 5000));
    ASSERT_EQ(clock.pending(), 1);
    clock.advance(2999);
    EXPECT_EQ(passStarts.size(), 1);
    clock.advance(1);
    ASSERT_TRUE(passesDone(2));
    EXPECT_TRUE(hasItem(path));
    EXPECT_EQ(lib.status(), QStringLiteral("扫描完成 · 新增 1 · 重复 0 · 失败 0"));
    // No retry was asked for.
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(10000);
    EXPECT_EQ(passStarts.size(), 2);
}

TEST_F(LibraryWatchTest, LibraryGoneWithAScanPendingIsQuiet)
{
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));
    ASSERT_TRUE(writeWav(downloads + "/a.wav", 6));
    ASSERT_TRUE(armed());
    readQueued();
    clock.advance(DownloadWatcher::latencyMs);
    // The batch is in and its scan due.
    ASSERT_EQ(clock.pending(), 1);
    library.reset();
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(10000);
    EXPECT_EQ(passStarts.size(), 1);
}

} // namespace
