/*
 * Checks DownloadWatcher against real inotify events in a temporary folder, with the batch latency
 * run on a manual clock. A typical test starts a watcher, changes the file system, lets the event
 * loop hand the queued events to the watcher, then advances the clock so that the pending batch
 * reaches the counting callback. Waiting for the kernel's events thus takes real time, while the
 * delay passes only when a test says so. Order matters: events still unread when the clock fires a
 * batch would start another one. Failed starts and the decoding of raw records are tested without
 * the shared fixture.
 */
#include "DownloadWatcher.h"
#include "ManualClock.h"
#include "OutOfWatches.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Creates or truncates the file, and closes it on return. A failed ASSERT_TRUE only leaves this
// function: the failure is recorded, but the calling test runs on.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The kernel queues a change's events before the call that made it returns, and one pass of the
// event loop lets the watcher read whatever its descriptor holds. Every test that relies on this
// to see that nothing arrived also shows, with a change that must be seen, that one pass suffices.
void readQueued() { QCoreApplication::processEvents(); }

// The callback made in started() captures the fixture, so a watcher must not outlive it. The tests
// keep their watchers as locals, which are destroyed before the clock and the counter.
class DownloadWatcherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A function that returns a value cannot use ASSERT_TRUE, so a failed start is recorded and
    // the watcher is returned all the same.
    std::unique_ptr<DownloadWatcher> started(const QString &root)
    {
        auto watcher = std::make_unique<DownloadWatcher>(root, [this] { ++batches; }, clock);
        EXPECT_TRUE(watcher->start());
        return watcher;
    }

    // Waits for the watcher to read the events of a change and start its batch.
    static bool armed(const DownloadWatcher &watcher)
    {
        // The 3000 ms are real time. The manual clock stands still meanwhile, so a batch that has
        // started stays pending until the test advances the clock.
        return waitUntil([&] { return watcher.batchPending(); }, 3000);
    }

    // Waits for the batch to start, then lets its latency pass.
    bool delivered(const DownloadWatcher &watcher)
    {
        // A batch that is already pending passes at once. Callers that must know how many batches
        // came compare the counter themselves.
        if (!armed(watcher))
            return false;
        // Counted from now, a full latency is enough no matter when the batch started.
        clock.advance(DownloadWatcher::latencyMs);
        return !watcher.batchPending();
    }

    QString path(const QString &relative) const { return dir.filePath(relative); }

    QTemporaryDir dir;
    ManualClock clock;
    int batches = 0;
};

TEST_F(DownloadWatcherTest, EventsWithinHalfASecondMakeOneBatch)
{
    auto watcher = started(dir.path());
    EXPECT_FALSE(watcher->batchPending());

    touch(path("a.wav"));
    ASSERT_TRUE(armed(*watcher));
    clock.advance(200);
    touch(path("b.wav"));
    touch(path("c.wav"));
    // The events of b.wav and c.wav must be read before the clock moves on. Left in the queue,
    // they would be read after the first batch had fired and start a second.
    readQueued();
    // The batch started at 0 and the clock stands at 200, so this step lands exactly on latencyMs.
    clock.advance(DownloadWatcher::latencyMs - 200);
    EXPECT_EQ(batches, 1);
    // Idle again: nothing armed but the descriptor's notifier.
    readQueued();
    EXPECT_FALSE(watcher->batchPending());
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(10000);
    EXPECT_EQ(batches, 1);

    touch(path("d.wav"));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 2);
}

TEST_F(DownloadWatcherTest, IdleWatcherArmsNoTimer)
{
    auto watcher = started(dir.path());
    readQueued();
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_FALSE(watcher->batchPending());
    clock.advance(10000);
    EXPECT_EQ(batches, 0);
}

// Later events neither start a second batch nor postpone the first.
TEST_F(DownloadWatcherTest, BatchComesHalfASecondAfterTheFirstEvent)
{
    auto watcher = started(dir.path());
    touch(path("a.wav"));
    ASSERT_TRUE(armed(*watcher));
    // Stops one millisecond short of the batch. If b.wav restarted the delay, the batch would be
    // due at 2 * latencyMs - 1 and the final step of 1 would not deliver it.
    clock.advance(DownloadWatcher::latencyMs - 1);
    touch(path("b.wav"));
    readQueued();
    EXPECT_EQ(clock.pending(), 1);
    EXPECT_EQ(batches, 0);
    clock.advance(1);
    EXPECT_EQ(batches, 1);
    EXPECT_FALSE(watcher->batchPending());
}

TEST_F(DownloadWatcherTest, AttributeChangeIsAnEvent)
{
    // Made before the watcher starts, so its creation raises no event and only the permission
    // change can start the batch.
    touch(path("a.wav"));
    auto watcher = started(dir.path());
    // Tags are extended attributes; a permission change raises the same IN_ATTRIB.
    ASSERT_TRUE(QFile::setPermissions(path("a.wav"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 1);
}

TEST_F(DownloadWatcherTest, FolderCreatedLaterIsWatched)
{
    auto watcher = started(dir.path());
    ASSERT_TRUE(QDir().mkdir(path("sub")));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 1);
    EXPECT_TRUE(watcher->watchedFolders().contains(path("sub")));

    // An inotify watch covers one folder, not the tree below it, so this event arrives only if sub
    // got a watch of its own.
    touch(path("sub/late.wav"));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 2);
}

TEST_F(DownloadWatcherTest, NestedFoldersMadeAtOnceAreAllWatched)
{
    auto watcher = started(dir.path());
    // The whole path exists before the event loop runs. Folders b and c were made while their
    // parents had no watch, so no event announces them: the watcher has to look inside a to find
    // them.
    ASSERT_TRUE(QDir().mkpath(path("a/b/c")));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 1);
    const QStringList watched = watcher->watchedFolders();
    EXPECT_TRUE(watched.contains(path("a/b")));
    EXPECT_TRUE(watched.contains(path("a/b/c")));

    touch(path("a/b/c/deep.wav"));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 2);
}

TEST_F(DownloadWatcherTest, ExistingTreeIsWatchedButHiddenFoldersAndLinksAreNot)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(path("x/y")));
    ASSERT_TRUE(QDir().mkpath(path(".hidden/inner")));
    ASSERT_TRUE(QFile::link(outside.path(), path("link")));
    auto watcher = started(dir.path());

    // The comparison is exact, order included: the root comes first and each parent before its
    // child.
    EXPECT_EQ(watcher->watchedFolders(), (QStringList{dir.path(), path("x"), path("x/y")}));

    // Had the link been followed, its target would carry a watch and this file would start a
    // batch.
    touch(outside.filePath("through-link.wav"));
    readQueued();
    EXPECT_FALSE(watcher->batchPending());
    clock.advance(10000);
    EXPECT_EQ(batches, 0);
    // A change in the tree itself is seen the same way.
    touch(path("x/y/inside.wav"));
    readQueued();
    EXPECT_TRUE(watcher->batchPending());
}

TEST_F(DownloadWatcherTest, FolderMovedOutDropsItsWatches)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(path("sub/inner")));
    auto watcher = started(dir.path());
    // A watch belongs to the folder itself, not to its path, so it survives a move. Unless the
    // watches on sub and sub/inner are dropped, changes at the new place would still be reported.
    ASSERT_TRUE(QDir().rename(path("sub"), outside.filePath("sub")));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(watcher->watchedFolders(), QStringList{dir.path()});

    touch(outside.filePath("sub/inner/gone.wav"));
    readQueued();
    EXPECT_FALSE(watcher->batchPending());
    clock.advance(10000);
    EXPECT_EQ(batches, 1);
    touch(path("still-here.wav"));
    readQueued();
    EXPECT_TRUE(watcher->batchPending());
}

TEST_F(DownloadWatcherTest, FolderRenamedInsideIsWatchedUnderItsNewName)
{
    ASSERT_TRUE(QDir().mkpath(path("old/inner")));
    auto watcher = started(dir.path());
    // Only the top folder is renamed, yet the path kept for inner has to change with it, though
    // inner itself was not renamed.
    ASSERT_TRUE(QDir().rename(path("old"), path("new")));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(watcher->watchedFolders(), (QStringList{dir.path(), path("new"), path("new/inner")}));

    touch(path("new/inner/a.wav"));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 2);
}

TEST_F(DownloadWatcherTest, RootDeletedIsReported)
{
    const QString root = path("Downloads");
    ASSERT_TRUE(QDir().mkdir(root));
    auto watcher = started(root);
    ASSERT_TRUE(QDir().rmdir(root));
    // The root is empty and nothing in it changes, so the batch comes from the loss of the root
    // itself.
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 1);
}

TEST_F(DownloadWatcherTest, RootMovedIsReported)
{
    const QString root = path("Downloads");
    ASSERT_TRUE(QDir().mkdir(root));
    auto watcher = started(root);
    ASSERT_TRUE(QDir().rename(root, path("Elsewhere")));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 1);
}

TEST_F(DownloadWatcherTest, RootDeletedDetachesAndReattachesWhenItIsBack)
{
    const QString root = path("Downloads");
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    auto watcher = started(root);
    int changes = 0;
    // Counts changes of health, not batches: one when the root is lost, one when it is back. The
    // last check of the test shows that an ordinary file event adds none.
    watcher->setOnHealthChanged([&] { ++changes; });

    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }, 3000));
    EXPECT_FALSE(watcher->attached());
    // Losing the root does not stop the watcher. It stays running but detached, which is what lets
    // it attach again later.
    EXPECT_TRUE(watcher->running());
    EXPECT_TRUE(watcher->watchedFolders().isEmpty());
    // The deletion is still reported as a batch.
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 1);

    // A file of that name is no folder to attach to.
    touch(root);
    ASSERT_TRUE(QFile::remove(root));
    ASSERT_TRUE(QDir().mkpath(root + "/new/inner"));
    // The manual clock is not advanced here, so attaching again must not depend on a delay on that
    // clock.
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }, 3000));
    EXPECT_TRUE(watcher->attached());
    // The folders below the root are waited for separately, as being attached does not by itself
    // say that they are watched.
    ASSERT_TRUE(waitUntil([&] { return watcher->watchedFolders().size() == 3; }, 3000));
    EXPECT_EQ(watcher->watchedFolders(), (QStringList{root, root + "/new", root + "/new/inner"}));
    // Coming back is a batch of its own: files may be inside already.
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 2);

    touch(root + "/new/inner/a.wav");
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 3);
    EXPECT_EQ(changes, 2);
}

TEST_F(DownloadWatcherTest, RootMovedAwayDropsTheMovedTree)
{
    const QString root = path("Downloads");
    ASSERT_TRUE(QDir().mkpath(root + "/inner"));
    auto watcher = started(root);
    int changes = 0;
    watcher->setOnHealthChanged([&] { ++changes; });

    ASSERT_TRUE(QDir().rename(root, path("Elsewhere")));
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }, 3000));
    EXPECT_FALSE(watcher->attached());
    // Nothing of the moved tree is watched, so nothing there reaches the library.
    EXPECT_TRUE(watcher->watchedFolders().isEmpty());

    // Moving a folder back under the name attaches again.
    ASSERT_TRUE(QDir().mkpath(path("Other/deep")));
    // The folder arrives with deep already inside, so the watcher must walk the tree on attaching
    // instead of relying on a creation event for deep.
    ASSERT_TRUE(QDir().rename(path("Other"), root));
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }, 3000));
    EXPECT_TRUE(watcher->attached());
    EXPECT_EQ(watcher->watchedFolders(), (QStringList{root, root + "/deep"}));
}

// The name becomes the last part of the test's name, so it must be unique in the table and made of
// characters GoogleTest accepts there.
struct OutOfWatchesCase {
    const char *name;
    bool before;  // the folder exists when the watch starts, else it is made later
};

class DownloadWatcherOutOfWatches : public DownloadWatcherTest,
                                    public ::testing::WithParamInterface<OutOfWatchesCase> {};

TEST_P(DownloadWatcherOutOfWatches, FolderWithoutAWatchIsReported)
{
    // In force before the watcher starts and until the test ends. Under it root and ok get their
    // watches, while full gets none and full/inner is not listed either.
    OutOfWatches limit;
    const QString root = path("Downloads");
    ASSERT_TRUE(QDir().mkpath(root + "/ok"));
    if (GetParam().before) {
        ASSERT_TRUE(QDir().mkpath(root + "/full/inner"));
    }
    auto watcher = started(root);
    int changes = 0;
    watcher->setOnHealthChanged([&] { ++changes; });
    if (!GetParam().before) {
        EXPECT_TRUE(watcher->complete());
        ASSERT_TRUE(QDir().mkpath(root + "/full/inner"));
        ASSERT_TRUE(waitUntil([&] { return changes == 1; }, 3000));
    }
    // Being attached and being complete are separate states: the root can be watched while a
    // folder below it is not.
    EXPECT_FALSE(watcher->complete());
    EXPECT_TRUE(watcher->attached());
    EXPECT_EQ(watcher->watchedFolders(), (QStringList{root, root + "/ok"}));

    // Once the folder is gone, every folder left has its watch.
    const int before = changes;
    ASSERT_TRUE(QDir(root + "/full").removeRecursively());
    // Compared with the count so far because the cases differ: AtStart had its gap before the
    // callback was set, so it expects 1 here, while MadeLater already counted one change and
    // expects 2.
    ASSERT_TRUE(waitUntil([&] { return changes == before + 1; }, 3000));
    EXPECT_TRUE(watcher->complete());
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadWatcherOutOfWatches,
                         ::testing::Values(OutOfWatchesCase{"AtStart", true}, OutOfWatchesCase{"MadeLater", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DownloadWatcherTest, RootThatIsASymbolicLinkIsFollowed)
{
    ASSERT_TRUE(QDir().mkdir(path("real")));
    ASSERT_TRUE(QFile::link(path("real"), path("Downloads")));
    auto watcher = started(path("Downloads"));
    // Written through the real path, so the event shows that the watch sits on the link's target.
    // Links found inside the tree, in contrast, are not followed.
    touch(path("real/a.wav"));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 1);
}

TEST_F(DownloadWatcherTest, NoCallbackAfterDestruction)
{
    auto watcher = started(dir.path());
    touch(path("a.wav"));
    // Let the notifier see the event and arm the batch, then drop the watcher mid-batch.
    ASSERT_TRUE(armed(*watcher));
    EXPECT_EQ(clock.pending(), 1);
    watcher.reset();
    // Destroying the watcher must take its timer off the clock, which lives on. A timer left there
    // would fire in the advance below.
    EXPECT_EQ(clock.pending(), 0);
    touch(path("b.wav"));
    readQueued();
    clock.advance(10000);
    EXPECT_EQ(batches, 0);
}

TEST_F(DownloadWatcherTest, OverflowMakesABatchAndFindsFoldersItHid)
{
    QFile limit("/proc/sys/fs/inotify/max_queued_events");
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    // Text that is no number gives 0, which leads to the skip below.
    const int queued = limit.readAll().trimmed().toInt();
    // The upper limit also bounds the work: at 200000 the loop would create 100100 files.
    if (queued <= 0 || queued > 200000)
        GTEST_SKIP() << "inotify queue too long to fill cheaply: " << queued;

    auto watcher = started(dir.path());
    // Without the event loop running, each created file queues two events (create, close).
    const QByteArray base = QFile::encodeName(path("f"));
    // With a limit of 16384, for example, this makes 8292 files and 16584 events, 200 more than
    // the queue holds.
    for (int i = 0; i < queued / 2 + 100; ++i) {
        const QByteArray name = base + QByteArray::number(i);
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Its creation event is lost with the overflow.
    ASSERT_TRUE(QDir().mkdir(path("late")));

    ASSERT_TRUE(armed(*watcher));
    // No event names this folder, so finding it means that the watcher searched the tree again
    // after the overflow.
    EXPECT_TRUE(watcher->watchedFolders().contains(path("late")));
    // The whole queue is read in one go: one batch.
    clock.advance(DownloadWatcher::latencyMs);
    EXPECT_EQ(batches, 1);
    touch(path("late/a.wav"));
    ASSERT_TRUE(delivered(*watcher));
    EXPECT_EQ(batches, 2);
}

// The root is a function because the table is built before the test has its temporary folder. It
// also prepares whatever must exist at that path.
struct StartFailure {
    const char *name;
    std::function<QString(const QTemporaryDir &)> root;
};

class DownloadWatcherStartFailure : public ::testing::TestWithParam<StartFailure> {};

TEST_P(DownloadWatcherStartFailure, CannotStart)
{
    QTemporaryDir dir;
    const QString root = GetParam().root(dir);
    int batches = 0;
    DownloadWatcher watcher(root, [&] { ++batches; });
    // A failed start must leave the watcher as if it had never been started: not running, with no
    // folders and no batch.
    EXPECT_FALSE(watcher.start());
    EXPECT_FALSE(watcher.running());
    EXPECT_TRUE(watcher.watchedFolders().isEmpty());
    EXPECT_FALSE(watcher.batchPending());
}

INSTANTIATE_TEST_SUITE_P(
    Roots, DownloadWatcherStartFailure,
    ::testing::Values(
        StartFailure{"Missing", [](const QTemporaryDir &dir) { return dir.filePath("missing"); }},
        StartFailure{"File",
                     [](const QTemporaryDir &dir) {
                         QFile file(dir.filePath("Downloads"));
                         // Opening for writing creates the file, and it is closed when the
                         // function returns, so only a plain file is left where a folder is
                         // expected.
                         file.open(QIODevice::WriteOnly);
                         return file.fileName();
                     }},
        StartFailure{"LinkToNothing",
                     [](const QTemporaryDir &dir) {
                         // A symbolic link can be made although its target does not exist.
                         QFile::link(dir.filePath("nowhere"), dir.filePath("Downloads"));
                         return dir.filePath("Downloads");
                     }},
        StartFailure{"Empty", [](const QTemporaryDir &) { return QString(); }}),
    [](const ::testing::TestParamInfo<StartFailure> &info) { return std::string(info.param.name); });

// Records as the kernel lays them out: header, then the name padded with NULs.
QByteArray record(int wd, quint32 mask, quint32 cookie, const QByteArray &name, quint32 padded)
{
    inotify_event header{};
    header.wd = wd;
    header.mask = mask;
    header.cookie = cookie;
    // The length in the header is that of the padded name, so it tells where the next record
    // begins.
    header.len = padded;
    QByteArray bytes(reinterpret_cast<const char *>(&header), sizeof header);
    QByteArray tail = name;
    // "new folder" has 10 bytes and gets 6 NULs to fill 16. An empty name with a padded length of
    // 0 leaves a bare header, as in the overflow record.
    tail.resize(padded, '\0');
    return bytes + tail;
}

TEST(DownloadWatcherDecode, SplitsRecordsAndDropsATruncatedTail)
{
    QByteArray buffer = record(1, IN_CREATE | IN_ISDIR, 0, "new folder", 16)
        + record(-1, IN_Q_OVERFLOW, 0, {}, 0) + record(2, IN_MOVED_FROM, 7, "a.wav", 8);
    // Keeps the 16-byte header and the 4 bytes "cut-", while the header announces 16 bytes of
    // name. The record is incomplete and must not become an event.
    buffer += record(3, IN_CREATE, 0, "cut-off.wav", 16).left(20);

    // Read from an odd address, as a record inside a larger buffer may be.
    QByteArray shifted = "?" + buffer;
    // Skips the added byte and passes the size without it: 32 + 16 + 24 + 20 = 92 bytes. At such
    // an address the header may be misaligned, so decoding must not rely on its alignment.
    const QList<DownloadWatcher::Event> events = DownloadWatcher::decode(shifted.constData() + 1, buffer.size());
    // Stops the test if the count is wrong, since the lines below index into the list.
    ASSERT_EQ(events.size(), 3);
    // The expected name has no padding, so decode must cut it at the first NUL.
    EXPECT_EQ(events[0], (DownloadWatcher::Event{1, IN_CREATE | IN_ISDIR, 0, "new folder"}));
    EXPECT_EQ(events[1], (DownloadWatcher::Event{-1, IN_Q_OVERFLOW, 0, {}}));
    EXPECT_EQ(events[2], (DownloadWatcher::Event{2, IN_MOVED_FROM, 7, "a.wav"}));
}

} // namespace
