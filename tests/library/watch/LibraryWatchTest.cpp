#include "AudioLibrary.h"
#include "AudioLibraryError.h"
#include "OutOfWatches.h"
#include "TestSupport.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QString watchText = AudioLibraryError::watchUnavailable().description();

void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A library on a temporary store and Downloads folder, with every notice and pass start recorded.
class LibraryWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        downloads = dir.filePath("Downloads");
        ASSERT_TRUE(QDir().mkdir(downloads));
        clock.start();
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
        library->onChange = [this](bool itemsChanged) {
            notices.append(itemsChanged);
            if (library->busy() && !wasBusy)
                passStarts.append(clock.elapsed());
            if (!library->busy() && wasBusy)
                passEnds.append(clock.elapsed());
            wasBusy = library->busy();
        };
        return *library;
    }

    AudioLibrary &open() { return open(downloads); }

    QString store() const { return dir.filePath("state/library.json"); }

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
    QElapsedTimer clock;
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
    EXPECT_TRUE(lib.watching());
    EXPECT_TRUE(lib.state().settings.watchDownloads);
    EXPECT_FALSE(lib.warning().has_value());
    ASSERT_TRUE(passesDone(1));
    EXPECT_EQ(latestTrigger(), QStringLiteral("下载目录初始化"));
    EXPECT_EQ(lib.state().recentReports.front().folders, QStringList{downloads});
    settle(2000);
    EXPECT_EQ(passStarts.size(), 1);
}

TEST_F(LibraryWatchTest, FilesCopiedWithinOneSecondMakeOneScanAfterTheLastBatch)
{
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));

    // Three finished downloads landing within a second.
    for (int i = 0; i < 3; ++i) {
        const QString path = downloads + QStringLiteral("/clip%1.wav").arg(i);
        ASSERT_TRUE(writeWav(path, i));
        ASSERT_TRUE(ageFile(path, 30));
        if (i < 2)
            settle(300);
    }
    const qint64 lastWrite = clock.elapsed();

    ASSERT_TRUE(passesDone(2));
    // The last event batch comes within 0.5 s of the last write; the scan 1.5 s after it.
    const qint64 delay = passStarts[1] - lastWrite;
    EXPECT_GE(delay, 1400);
    EXPECT_LE(delay, 2700);
    settle(2500);
    EXPECT_EQ(passStarts.size(), 2);

    EXPECT_EQ(latestTrigger(), QStringLiteral("下载监测"));
    EXPECT_EQ(lib.state().recentReports.front().added, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(hasItem(downloads + QStringLiteral("/clip%1.wav").arg(i))) << i;
    EXPECT_TRUE(notices.contains(true));
}

TEST_F(LibraryWatchTest, FileStillBeingWrittenIsPickedUpByTheRetry)
{
    const QString path = downloads + "/fresh.wav";
    ASSERT_TRUE(writeWav(path, 1));
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));
    EXPECT_FALSE(hasItem(path));
    EXPECT_TRUE(lib.status().endsWith(QStringLiteral(" · 等待下载完成"))) << lib.status().toStdString();

    ASSERT_TRUE(passesDone(2, 8000));
    const qint64 delay = passStarts[1] - passEnds[0];
    EXPECT_GE(delay, 2800);
    EXPECT_LE(delay, 4000);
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
    settle(100);
    const QString path = downloads + "/pack/inner/hit.wav";
    ASSERT_TRUE(writeWav(path, 2));
    ASSERT_TRUE(ageFile(path, 30));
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
    // The batch has been delivered; its scan is due 1.5 s later.
    settle(900);
    notices.clear();
    lib.setWatchDownloads(false);
    EXPECT_FALSE(lib.watching());
    EXPECT_FALSE(lib.state().settings.watchDownloads);
    EXPECT_FALSE(lib.warning().has_value());
    EXPECT_EQ(notices, QList<bool>{false});

    settle(2500);
    EXPECT_EQ(passStarts.size(), 1);
    EXPECT_FALSE(hasItem(path));
}

TEST_F(LibraryWatchTest, FailedStartWarnsChecksDownloadsAndSwitchingOnAgainRetries)
{
    const QString missing = dir.filePath("NotYet");
    AudioLibrary &lib = open(missing);
    lib.setWatchDownloads(true);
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
    EXPECT_EQ(lib.warning(), watchText);

    ASSERT_TRUE(QDir().mkdir(missing));
    lib.setWatchDownloads(true);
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
    settle(300);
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
    EXPECT_EQ(notices, QList<bool>{false});
    EXPECT_TRUE(lib.state().settings.folders.isEmpty());
    EXPECT_TRUE(hasItem(path));
    EXPECT_TRUE(lib.state().records.contains(path));
    settle(300);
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

    ASSERT_TRUE(QDir().mkdir(downloads));
    ASSERT_TRUE(waitUntil([&] { return lib.watching(); }, 3000));
    EXPECT_FALSE(lib.warning().has_value());
    EXPECT_FALSE(lib.watchProblem().has_value());

    // A download into the folder that came back is found.
    const QString path = downloads + "/back.wav";
    ASSERT_TRUE(writeWav(path, 7));
    ASSERT_TRUE(ageFile(path, 30));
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
    // Changes in the moved tree are none of the watch's business.
    ASSERT_TRUE(writeWav(moved + "/inner/elsewhere.wav", 8));
    ASSERT_TRUE(ageFile(moved + "/inner/elsewhere.wav", 30));

    // A new Downloads folder with a file: the next pass is the one for it.
    ASSERT_TRUE(QDir().mkdir(downloads));
    const QString path = downloads + "/new.wav";
    ASSERT_TRUE(writeWav(path, 9));
    ASSERT_TRUE(ageFile(path, 30));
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

    ASSERT_TRUE(passesDone(2, 8000));
    EXPECT_TRUE(hasItem(path));
    EXPECT_EQ(lib.status(), QStringLiteral("扫描完成 · 新增 1 · 重复 0 · 失败 0"));
    // No retry was asked for: the status would say so.
    EXPECT_EQ(passStarts.size(), 2);
}

TEST_F(LibraryWatchTest, LibraryGoneWithAScanPendingIsQuiet)
{
    AudioLibrary &lib = open();
    lib.setWatchDownloads(true);
    ASSERT_TRUE(passesDone(1));
    ASSERT_TRUE(writeWav(downloads + "/a.wav", 6));
    settle(800);
    library.reset();
    settle(2000);
    EXPECT_EQ(passStarts.size(), 1);
}

} // namespace
