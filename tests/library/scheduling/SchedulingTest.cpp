/*
 * Runs a real AudioLibrary over files in a temporary folder and checks when scan passes start,
 * when requests wait, merge or are dropped, and what each outcome leaves in the state, the status
 * and the store. The fixture builds the library on a hand-moved clock and records the busy flag
 * and status at each notification. Tests queue work, use waitForWrites() to get settings onto
 * disk, and then either wait for the pass in real time or move the clock to the millisecond at
 * which a delayed pass is due. A derived fixture sets up a download that the first watch pass puts
 * off.
 */
#include "AudioLibrary.h"
#include "LibraryNotices.h"
#include "DownloadWatcher.h"
#include "ManualClock.h"
#include "TestSupport.h"
#include "../../scanning/scanner/TestWav.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Also the expected start of the status when a download is put off: such a file counts in none of
// the three numbers.
const QString done0 = QStringLiteral("扫描完成 · 新增 0 · 重复 0 · 失败 0");

// The one shipped sound lies outside the temporary folder, so no scan here meets it. It stays
// first in the items, which is why a test that scans one new file expects two items.
Catalog seed()
{
    Catalog catalog;
    for (const char *name : {"拟音与动作", "自然与环境", "转场与掠过", "卡通与游戏", "待试听"})
        catalog.categories.append({QString::fromUtf8(name), QString()});
    catalog.items.append(Sound{"CAT-1", "Shipped.wav", "/nonexistent/Shipped.wav", "Quorl", "待试听", {}, {}});
    return catalog;
}

// One notification as it was received: items is the flag passed to the callback, while busy and
// status are read from the library at that moment.
struct Notice {
    bool items;
    bool busy;
    QString status;
};

class Scheduling : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(downloads());
        make();
    }

    // Also used for a restart in mid-test. The new library is built before the assignment destroys
    // the old one, so anything the new one should load must already be on disk.
    void make(const QString &store = {})
    {
        library = std::make_unique<AudioLibrary>(seed(), store.isEmpty() ? storePath() : store, downloads());
        // Set before a test asks for anything, so the delays that follow wait for advance() and
        // not for real time.
        library->setClock(clock);
        // Starts the count in passStarts() afresh for the new library.
        notices.clear();
        followNotices(*library, [this](bool items) {
            notices.append({items, library->busy(), library->status()});
        });
    }

    QString path(const QString &relative) const { return dir.path() + QLatin1Char('/') + relative; }
    QString downloads() const { return path("Downloads"); }
    QString storePath() const { return path("state/library.json"); }

    // Holds at once when no pass is running. A pass that still waits for a clock delay does not
    // count as busy, so a test must see the pass start before it relies on this.
    bool idle(int timeoutMs = 20000)
    {
        return waitUntil([this] { return !library->busy(); }, timeoutMs);
    }

    // Waits for a pass that starts after this call and for its end.
    bool nextPass(int timeoutMs = 20000)
    {
        const qsizetype from = notices.size();
        const bool started = waitUntil(
            [&] {
                for (qsizetype i = from; i < notices.size(); ++i) {
                    if (notices[i].busy)
                        return true;
                }
                return false;
            },
            timeoutMs);
        return started && idle(timeoutMs);
    }

    // How many passes started since the notices were last cleared.
    int passStarts() const
    {
        int starts = 0;
        bool busy = false;
        for (const Notice &notice : notices) {
            // Counts only the step from idle to busy, since a running pass sends several busy
            // notices. For example busy values of false, true, true, false, true give two starts.
            starts += notice.busy && !busy;
            busy = notice.busy;
        }
        return starts;
    }

    // Waits until the watch has read the events of a change and started collecting its batch.
    bool batchArmed(int pending = 1)
    {
        // File events arrive in real time, but the delay they start runs on the manual clock.
        // Advancing before that delay exists would trigger nothing, so tests wait here first. The
        // number must match exactly, so any delay already waiting has to be included in it.
        return waitUntil([&] { return clock.pending() == pending; }, 5000);
    }

    // Replaces the settings in a copy of the current state, so items and records stay as they are.
    // A failed assertion here ends this helper only, not the test that called it.
    void saveSettings(const AudioSettings &settings)
    {
        AudioState next = library->state();
        next.settings = settings;
        ASSERT_TRUE(library->save(next));
    }

    // First member, so it is destroyed last: the folder is removed after the library that uses it
    // is gone.
    QTemporaryDir dir;
    // Declared before the library: it outlives it.
    ManualClock clock;
    std::unique_ptr<AudioLibrary> library;
    QList<Notice> notices;
};

TEST_F(Scheduling, ScanNowWithoutFoldersScansDownloads)
{
    ASSERT_TRUE(testwav::writeWav(downloads() + "/rain.wav", 1));
    library->scanNow();
    // The busy flag, the status and the first notice are all in place when scanNow() returns,
    // before the test waits for anything.
    EXPECT_TRUE(library->busy());
    EXPECT_EQ(library->status(), "正在扫描…");
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_FALSE(notices.first().items);
    ASSERT_TRUE(idle());

    EXPECT_EQ(library->status(), "扫描完成 · 新增 1 · 重复 0 · 失败 0");
    EXPECT_TRUE(notices.last().items);
    EXPECT_FALSE(notices.last().busy);
    ASSERT_EQ(library->state().recentReports.size(), 1);
    const ScanReport &report = library->state().recentReports.first();
    EXPECT_EQ(report.trigger, "手动扫描");
    EXPECT_EQ(report.folders, QStringList{downloads()});
    // The seeded sound plus the scanned one: new sounds go behind those already there.
    ASSERT_EQ(library->state().items.size(), 2);
    EXPECT_EQ(library->state().items[0].id, "CAT-1");
    EXPECT_EQ(library->state().items[1].source, "下载");
    EXPECT_EQ(library->state().items[1].category, "自然与环境");

    // What was saved is what a new library loads.
    const AudioState saved = library->state();
    make();
    EXPECT_EQ(library->state(), saved);
    EXPECT_TRUE(library->canSave());
}

TEST_F(Scheduling, ScanNowTakesFoldersAndWatchedDownloadsSortedOnce)
{
    QDir().mkpath(path("B"));
    QDir().mkpath(path("A"));
    AudioSettings settings;
    // Downloads is named twice, as a listed folder and as the watched one, and the order is B
    // before A. The report must hold each folder once, sorted by path: A, B, Downloads.
    settings.folders = {path("B"), path("A"), downloads()};
    settings.watchDownloads = true;
    saveSettings(settings);
    library->scanNow();
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->state().recentReports.first().folders, (QStringList{path("A"), path("B"), downloads()}));
}

TEST_F(Scheduling, UnchangedRescanNotifiesWithoutItemChange)
{
    ASSERT_TRUE(testwav::writeWav(downloads() + "/a.wav", 1));
    library->scanNow();
    ASSERT_TRUE(idle());
    library->scanNow();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(notices.last().items);
    EXPECT_EQ(library->status(), done0);
    // A manual pass that finds nothing new is still recorded, unlike a quiet watch pass. The
    // newest report comes first, and its unchanged count of 1 is a.wav.
    EXPECT_EQ(library->state().recentReports.size(), 2);
    EXPECT_EQ(library->state().recentReports.first().unchanged, 1);
}

TEST_F(Scheduling, FoldersAddedDuringAPassWaitAsAManualScan)
{
    QDir().mkpath(path("X"));
    ASSERT_TRUE(testwav::writeWav(path("X/x.wav"), 2));
    library->scanNow();
    ASSERT_TRUE(library->busy());
    library->addFolders({path("X")});
    // The folder goes into the settings first; the request is looked for once that write is done,
    // while the first pass still holds it back.
    library->waitForWrites();
    ASSERT_TRUE(library->pendingScan());
    EXPECT_EQ(*library->pendingScan(), (ScanRequest{{path("X")}, "手动扫描", false}));
    // Waiting for idle alone could end between the running pass and the one that waits, so the
    // second report is required too.
    ASSERT_TRUE(waitUntil([&] { return library->state().recentReports.size() == 2 && !library->busy(); }));
    EXPECT_FALSE(library->pendingScan());
    EXPECT_EQ(library->state().recentReports.first().trigger, "手动扫描");
    EXPECT_EQ(library->state().recentReports.first().folders, QStringList{path("X")});
    EXPECT_EQ(library->state().recentReports.first().added, 1);
}

TEST_F(Scheduling, WatchRequestsMergeIntoOneAndAManualOneTakesOver)
{
    library->scanNow();
    ASSERT_TRUE(library->busy());
    library->setWatchDownloads(true);
    // The second call must not add a folder or a request: one entry for Downloads is expected
    // below.
    library->setWatchDownloads(true);
    library->waitForWrites();
    ASSERT_TRUE(library->pendingScan());
    EXPECT_EQ(*library->pendingScan(), (ScanRequest{{downloads()}, "下载监测", true}));

    QDir().mkpath(path("X"));
    library->addFolders({path("X")});
    library->waitForWrites();
    // The merged request keeps the folder of the watch request and adds the new one, but takes the
    // manual trigger, and its last field turns from true to false. The two reports awaited next
    // are the first manual pass and this merged one.
    EXPECT_EQ(*library->pendingScan(), (ScanRequest{{downloads(), path("X")}, "手动扫描", false}));
    ASSERT_TRUE(waitUntil([&] { return library->state().recentReports.size() == 2 && !library->busy(); }));
    library->setWatchDownloads(false);
}

TEST_F(Scheduling, WaitingWatchRequestIsDroppedOnceTheWatchIsOff)
{
    library->scanNow();
    // Asked for while the manual pass is running, so it can only wait. Turning the watch off must
    // remove it without disturbing that pass, which then gives the only report.
    library->setWatchDownloads(true);
    library->waitForWrites();
    ASSERT_TRUE(library->pendingScan());
    library->setWatchDownloads(false);
    library->waitForWrites();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(library->pendingScan());
    // Nothing is left to run it later either: no delay is due, and time passing starts nothing.
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(10000);
    EXPECT_FALSE(library->busy());
    EXPECT_EQ(passStarts(), 1);
    EXPECT_EQ(library->state().recentReports.size(), 1);
}

TEST_F(Scheduling, QuietWatchScanKeepsTheHistoryButTheFirstIsAlwaysKept)
{
    ASSERT_TRUE(testwav::writeWav(downloads() + "/a.wav", 1));
    // Aged so that the watch pass does not put it off as a download in progress. Otherwise a retry
    // would wait on the clock and batchArmed() could not expect exactly one delay.
    ASSERT_TRUE(testwav::makeOld(downloads() + "/a.wav"));
    library->scanNow();
    ASSERT_TRUE(idle());
    library->setWatchDownloads(true);
    library->waitForWrites();
    // Whether the watch can start depends on the system the test runs on, so its absence skips the
    // test and does not fail it.
    if (!library->watching())
        GTEST_SKIP() << "the Downloads watch cannot start here";
    ASSERT_TRUE(idle());
    // The first watch pass finds a.wav unchanged, yet it is recorded under its own trigger.
    ASSERT_EQ(library->state().recentReports.size(), 2);
    EXPECT_EQ(library->state().recentReports.first().trigger, "下载目录初始化");

    // A change that brings no audio: the watch scan runs and records nothing.
    const int before = passStarts();
    ASSERT_TRUE(testwav::writeBytes(downloads() + "/notes.txt", "hello"));
    ASSERT_TRUE(batchArmed());
    clock.advance(DownloadWatcher::latencyMs);
    // The batch is in; the scan follows 1.5 s after it.
    clock.advance(1499);
    // One millisecond before the 1500 ms are over nothing may have started; the next single step
    // must start exactly one pass.
    EXPECT_EQ(passStarts(), before);
    clock.advance(1);
    EXPECT_EQ(passStarts(), before + 1);
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->state().recentReports.size(), 2);
    EXPECT_EQ(library->status(), done0);
    library->setWatchDownloads(false);
}

// A download still being written: the first watch pass puts it off and asks for a retry. The
// file lives in Downloads through a hard link, so the test can age it from outside without an
// event the watch would see (the scanner times files by the system clock).
class PutOff : public Scheduling {
protected:
    void SetUp() override
    {
        Scheduling::SetUp();
        ASSERT_TRUE(testwav::writeWav(path("staging/fresh.wav"), 3));
        // Two names for one file, so a new time set through staging is seen in Downloads as well.
        // A hard link needs both names on one file system, which the shared temporary folder
        // gives.
        ASSERT_EQ(::link(QFile::encodeName(path("staging/fresh.wav")).constData(),
                         QFile::encodeName(downloads() + "/fresh.wav").constData()),
                  0);
        library->setWatchDownloads(true);
        library->waitForWrites();
        if (!library->watching())
            GTEST_SKIP() << "the Downloads watch cannot start here";
        ASSERT_TRUE(idle());
        ASSERT_EQ(passStarts(), 1);
        EXPECT_EQ(library->status(), done0 + " · 等待下载完成");
        EXPECT_EQ(library->state().recentReports.first().deferred, 1);
        // Only after the first pass: a file that was old from the start would be taken at once and
        // leave no retry to test.
        ASSERT_TRUE(testwav::makeOld(path("staging/fresh.wav")));
    }
};

TEST_F(PutOff, RetriedThreeSecondsLaterWhileWatching)
{
    // Only the retry is due: ageing the file through its other name made no event here.
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.pending(), 1);
    // 2999 ms and then 1 ms pin the delay to exactly 3000 ms.
    clock.advance(2999);
    EXPECT_EQ(passStarts(), 1);
    clock.advance(1);
    EXPECT_EQ(passStarts(), 2);
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->state().recentReports.first().trigger, "下载监测");
    EXPECT_EQ(library->status(), "扫描完成 · 新增 1 · 重复 0 · 失败 0");
    EXPECT_EQ(library->state().items.size(), 2);
    // Taken: no further retry.
    EXPECT_EQ(clock.pending(), 0);
    library->setWatchDownloads(false);
}

TEST_F(PutOff, NoRetryOnceTheWatchIsOff)
{
    library->setWatchDownloads(false);
    library->waitForWrites();
    EXPECT_EQ(clock.pending(), 0);
    // Well past the 3000 ms at which the retry would have come due.
    clock.advance(10000);
    EXPECT_EQ(passStarts(), 1);
    EXPECT_EQ(library->state().items.size(), 1);
}

TEST_F(Scheduling, TwelveReportsAtMostNewestFirst)
{
    QList<Date> started;
    for (int i = 0; i < 13; ++i) {
        library->scanNow();
        ASSERT_TRUE(idle());
        // Each new time goes to the front, so after 13 passes the list runs from newest to oldest.
        // The first 12 are the ones to be kept, and only the very first pass drops out.
        started.prepend(library->state().recentReports.first().started);
    }
    QList<Date> kept;
    for (const ScanReport &report : library->state().recentReports)
        kept.append(report.started);
    EXPECT_EQ(kept, started.mid(0, 12));
}

TEST_F(Scheduling, UnreadableStateRefusesScans)
{
    QDir().mkpath(path("state"));
    ASSERT_TRUE(testwav::writeBytes(storePath(), "not json"));
    // The library from SetUp was built before this file existed, so a second one has to load it.
    make();
    ASSERT_FALSE(library->canSave());
    library->scanNow();
    EXPECT_FALSE(library->busy());
    // A refused scan still sends one notice, without an item change, and leaves the unreadable
    // file byte for byte as it was.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_FALSE(notices.first().items);
    EXPECT_EQ(library->status(), "就绪");
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not json");
}

TEST_F(Scheduling, FailedSaveAtTheEndKeepsTheState)
{
    ASSERT_TRUE(testwav::writeWav(downloads() + "/a.wav", 1));
    make(path("blocked/sub/library.json"));
    // Taken before the scan, to show that a pass whose save fails adds nothing in memory either.
    const AudioState before = library->state();
    library->scanNow();
    // A plain file where the state folder should go: the folder cannot be created.
    ASSERT_TRUE(testwav::writeBytes(path("blocked"), "x"));
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->status(), "扫描完成 · 保存失败");
    ASSERT_TRUE(library->warning());
    EXPECT_TRUE(library->warning()->startsWith("无法保存本地索引，稍后可重试。"));
    EXPECT_EQ(library->state(), before);
    EXPECT_FALSE(notices.last().items);
}

TEST_F(Scheduling, NameThatIsNotUtf8NeverReachesTheStateFile)
{
    ASSERT_TRUE(testwav::writeWav(downloads() + "/good.wav", 1));
    // 0xE9 opens a three-byte UTF-8 sequence, but a dot follows, so the name is invalid UTF-8. The
    // file is created through the system calls because a QString could not carry this byte to the
    // file system unchanged.
    const QByteArray bad = downloads().toUtf8() + "/caf\xe9.wav";
    const QByteArray content = testwav::wavBytes(2);
    const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);

    library->scanNow();
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->status(), "扫描完成 · 新增 1 · 重复 0 · 失败 1");
    QFile file(storePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    const AudioState saved = library->state();
    make();
    EXPECT_TRUE(library->canSave());
    EXPECT_FALSE(library->warning());
    EXPECT_EQ(library->state(), saved);
    // Only good.wav has a record; the other file shows up as the one failure in the status.
    EXPECT_EQ(saved.records.size(), 1);
    // The temporary folder cannot remove what it cannot name.
    ::unlink(bad.constData());
}

TEST_F(Scheduling, ProgressReachesTheStatusWithoutFlooding)
{
    // Empty files fail as audio but still count as checked, so 80 of them drive the progress
    // without any decoding.
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE(testwav::writeBytes(downloads() + QStringLiteral("/f%1.wav").arg(i), {}));
    library->scanNow();
    ASSERT_TRUE(idle());
    QStringList progress;
    for (const Notice &notice : notices) {
        if (notice.status.startsWith("正在扫描… 已检查 "))
            progress.append(notice.status);
    }
    ASSERT_FALSE(progress.isEmpty());
    // One notice per 25 files gives 25, 50 and 75 for 80 files. Fewer are accepted, but a notice
    // for each file is not.
    EXPECT_LE(progress.size(), 3);
    for (const QString &status : progress)
        EXPECT_TRUE(QRegularExpression("^正在扫描… 已检查 (25|50|75) 个音频$").match(status).hasMatch())
            << status.toStdString();
    EXPECT_EQ(library->status(), "扫描完成 · 新增 0 · 重复 0 · 失败 80");
}

TEST_F(Scheduling, LibraryGoneBeforeThePassEnds)
{
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(testwav::writeWav(downloads() + QStringLiteral("/f%1.wav").arg(i), i));
    library->scanNow();
    // Destroyed right after the start, so the pass has to end without the library that asked for
    // it.
    library.reset();

    // Passes run one after another: once another library's pass is over, the orphan's is too.
    make(path("other/library.json"));
    // Scans the same Downloads folder into another store. Finding all 30 as new shows that nothing
    // carried over from the first library.
    library->scanNow();
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->state().recentReports.size(), 1);
    EXPECT_EQ(library->status(), "扫描完成 · 新增 30 · 重复 0 · 失败 0");
    // The orphan's result was dropped: nothing ever saved the first library.
    EXPECT_FALSE(QFile::exists(storePath()));
}

} // namespace
