#include "AudioLibrary.h"
#include "LibraryNotices.h"
#include "ScannedState.h"
#include "StateCoding.h"
#include "StoreJournal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtNumeric>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

// The store's save queue, through the library's one path for changes: what takes effect when, in
// which order changes are reported, and what is on disk after a failure, a quit or a kill.

namespace {

const QString saveWarning = QStringLiteral("无法保存本地索引，稍后可重试。\n");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the store holds on disk: library.json and its journal, read as a load reads them.
std::optional<AudioState> readState(const QString &path)
{
    QString error;
    std::optional<AudioState> state = StoreJournal::readStore(path, &error);
    EXPECT_TRUE(state) << error.toStdString();
    return state;
}

// Adds `folder` to the folder list of whatever state the change is made on.
SaveQueue::Edit addingFolder(const QString &folder)
{
    return [folder](AudioState &next) {
        next.settings.folders.append(folder);
        return std::optional<QString>();
    };
}

// A state with `count` scanned sounds and their records, the same in every process.
AudioState largeState(int count)
{
    return scannedState(count, QStringLiteral("脚步"), QStringLiteral("拟音与动作"), 300000, 7.0, 3);
}

class SaveQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString store() const { return dir.filePath(QStringLiteral("state/library.json")); }
    std::unique_ptr<AudioLibrary> open()
    {
        auto library = std::make_unique<AudioLibrary>(Catalog{}, store(), dir.filePath(QStringLiteral("Downloads")));
        followNotices(*library, [this](bool) { ++notices; });
        return library;
    }

    QTemporaryDir dir;
    int notices = 0;
};

TEST_F(SaveQueueTest, TwoChangesMadeDuringAWriteAreBothKeptAndReportedInOrder)
{
    auto library = open();
    const AudioState before = library->state();
    QStringList reported;
    const auto note = [&](const QString &name) {
        return [&reported, name, &library](bool saved) {
            reported.append(name + (saved ? QStringLiteral(" saved") : QStringLiteral(" failed")));
            // Each change is in force when it is reported; the one behind it is not yet.
            reported.append(library->state().settings.folders.join(QLatin1Char(',')));
        };
    };

    library->change(addingFolder(QStringLiteral("/a")), note(QStringLiteral("first")));
    // The first write is on its way; both of these are built on top of it.
    library->change(addingFolder(QStringLiteral("/b")), note(QStringLiteral("second")));
    library->change(addingFolder(QStringLiteral("/c")), note(QStringLiteral("third")));
    // Nothing has taken effect before its write.
    EXPECT_TRUE(library->writing());
    EXPECT_EQ(library->state(), before);
    EXPECT_TRUE(reported.isEmpty());

    library->waitForWrites();
    EXPECT_FALSE(library->writing());
    EXPECT_EQ(reported, (QStringList{QStringLiteral("first saved"), QStringLiteral("/a"),
                                     QStringLiteral("second saved"), QStringLiteral("/a,/b"),
                                     QStringLiteral("third saved"), QStringLiteral("/a,/b,/c")}));
    EXPECT_EQ(library->state().settings.folders, (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
    EXPECT_FALSE(library->warning());
    const std::optional<AudioState> stored = readState(store());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, library->state());
}

TEST_F(SaveQueueTest, ReportsArriveThroughTheEventLoopWithoutWaiting)
{
    auto library = open();
    bool saved = false;
    library->change(addingFolder(QStringLiteral("/a")), [&saved](bool written) { saved = written; });
    ASSERT_TRUE(waitUntil([&] { return saved; }));
    EXPECT_FALSE(library->writing());
    EXPECT_EQ(library->state().settings.folders, QStringList{QStringLiteral("/a")});
}

// How the first of two changes fails: its write fails (a date that is not a number cannot be
// written) or its edit refuses it.
struct FailureCase {
    const char *name;
    SaveQueue::Edit failing;
    QString description;
};

void PrintTo(const FailureCase &failure, std::ostream *out)
{
    *out << failure.name;
}

class FailedChangeTest : public SaveQueueTest, public ::testing::WithParamInterface<FailureCase> {};

// A change queued behind a write fails: it never takes effect and its warning is shown. The change
// made behind it had been built on it, so it is made again on the state in force: written and
// reported on its own, without the failed one.
TEST_P(FailedChangeTest, WarnsKeepsTheWrittenStateAndMakesTheNextChangeOnIt)
{
    auto library = open();
    ASSERT_TRUE(library->save(largeState(3)));
    AudioState ahead = largeState(3);
    ahead.settings.folders.append(QStringLiteral("/ahead"));

    QList<bool> outcomes;
    std::optional<QString> warningAtFailure;
    AudioState stateAtFailure;
    library->change(addingFolder(QStringLiteral("/ahead")), [&](bool saved) { outcomes.append(saved); });
    library->change(GetParam().failing, [&](bool saved) {
        outcomes.append(saved);
        warningAtFailure = library->warning();
        stateAtFailure = library->state();
    });
    library->change(addingFolder(QStringLiteral("/behind")), [&](bool saved) { outcomes.append(saved); });
    library->waitForWrites();

    EXPECT_EQ(outcomes, (QList<bool>{true, false, true}));
    ASSERT_TRUE(warningAtFailure);
    EXPECT_EQ(*warningAtFailure, saveWarning + GetParam().description);
    EXPECT_EQ(stateAtFailure, ahead);
    // The change behind it succeeded, which clears the warning.
    EXPECT_FALSE(library->warning());
    AudioState expected = ahead;
    expected.settings.folders.append(QStringLiteral("/behind"));
    EXPECT_EQ(library->state(), expected);
    const std::optional<AudioState> stored = readState(store());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedChangeTest,
    ::testing::Values(FailureCase{"unwritable",
                                  [](AudioState &next) {
                                      next.records[QStringLiteral("/音效库/0/脚步_0.wav")].stamp.modified = qQNaN();
                                      next.settings.folders.append(QStringLiteral("/lost"));
                                      return std::optional<QString>();
                                  },
                                  [] {
                                      QString error;
                                      AudioState bad;
                                      bad.records[QStringLiteral("/x")].stamp.modified = qQNaN();
                                      encodeState(bad, &error);
                                      return error;
                                  }()},
                      FailureCase{"refused",
                                  [](AudioState &next) {
                                      next.settings.folders.append(QStringLiteral("/lost"));
                                      return std::optional<QString>(QStringLiteral("不能这样改。"));
                                  },
                                  QStringLiteral("不能这样改。")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SaveQueueTest, AWriteThatCannotHappenFailsEveryChangeInTurn)
{
    // A file where the state folder should be: no write can succeed.
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    QFile blocker(dir.filePath(QStringLiteral("state")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto library = open();
    const AudioState before = library->state();

    QList<bool> outcomes;
    library->change(addingFolder(QStringLiteral("/a")), [&](bool saved) { outcomes.append(saved); });
    library->change(addingFolder(QStringLiteral("/b")), [&](bool saved) { outcomes.append(saved); });
    library->waitForWrites();
    EXPECT_EQ(outcomes, (QList<bool>{false, false}));
    EXPECT_EQ(library->state(), before);
    ASSERT_TRUE(library->warning());
    EXPECT_TRUE(library->warning()->startsWith(saveWarning));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("state"))).isFile());
}

TEST_F(SaveQueueTest, QuittingDuringAWriteWaitsAndKeepsEveryChange)
{
    auto library = open();
    int reports = 0;
    library->change(addingFolder(QStringLiteral("/a")), [&reports](bool) { ++reports; });
    library->change(addingFolder(QStringLiteral("/b")), [&reports](bool) { ++reports; });
    ASSERT_TRUE(library->writing());
    library.reset();
    // Nobody is told any more, but nothing made before the quit is lost.
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(notices, 0);
    const std::optional<AudioState> stored = readState(store());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->settings.folders, (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
}

// The moment the test kills a process that writes a large state over a small one.
struct KillMoment {
    const char *name;
    std::uint32_t event;
    // Only events on this file count; empty: any file in the folder.
    const char *file;
};

void PrintTo(const KillMoment &moment, std::ostream *out)
{
    *out << moment.name;
}

class KillDuringAWriteTest : public ::testing::TestWithParam<KillMoment> {};

const char *const childStore = "QUORL_SAVE_QUEUE_CHILD_STORE";
constexpr int childSounds = 40000;

// The file holds the old state or the new one, whole, whenever the writing process dies.
TEST_P(KillDuringAWriteTest, LeavesTheOldOrTheNewFileNeverATornOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("state"));
    const QString store = folder + QStringLiteral("/library.json");
    AudioState old;
    old.settings.folders = {QStringLiteral("/旧的")};
    ASSERT_TRUE(AudioLibrary(Catalog{}, store, QString()).save(old));

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                                  IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO),
              0);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childStore), store);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SaveQueueChild.DISABLED_WritesALargeStateUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());

    bool seen = false;
    QDeadlineTimer deadline(120000);
    while (!seen) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 100) != 1) {
            ASSERT_FALSE(child.waitForFinished(0)) << "the child ended before " << GetParam().name;
            ASSERT_FALSE(deadline.hasExpired()) << "the child never got to " << GetParam().name;
            continue;
        }
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; length > 0 && at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if ((event->mask & GetParam().event) && (!*GetParam().file || name == QLatin1String(GetParam().file)))
                seen = true;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished());
    ::close(watch);
    // It was the kill that ended it: the child waits for it once the state is written.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const std::optional<AudioState> stored = readState(store);
    ASSERT_TRUE(stored) << "a torn file after a kill at " << GetParam().name;
    const bool renamed = GetParam().event == IN_MOVED_TO;
    if (!renamed && *stored == old)
        return;
    EXPECT_EQ(*stored, largeState(childSounds));

    // And the program starts on it as on any other.
    AudioLibrary reopened(Catalog{}, store, QString());
    EXPECT_TRUE(reopened.canSave());
    EXPECT_FALSE(reopened.warning());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KillDuringAWriteTest,
    ::testing::Values(KillMoment{"temporaryFileMade", IN_CREATE, ""}, KillMoment{"firstBytesWritten", IN_MODIFY, ""},
                      KillMoment{"temporaryFileClosed", IN_CLOSE_WRITE, ""},
                      KillMoment{"renamedIntoPlace", IN_MOVED_TO, "library.json"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

// Runs only as the child of KillDuringAWriteTest: writes a large state over the store it is given,
// then waits to be killed.
TEST(SaveQueueChild, DISABLED_WritesALargeStateUntilKilled)
{
    const QString store = qEnvironmentVariable(childStore);
    ASSERT_FALSE(store.isEmpty());
    const AudioState large = largeState(childSounds);
    AudioLibrary library(Catalog{}, store, QString());
    ASSERT_TRUE(library.canSave());
    library.change([large](AudioState &next) {
        next = large;
        return std::optional<QString>();
    });
    library.waitForWrites();
    // Killed here at the latest; a parent that is gone closes the input and lets it end.
    while (std::getchar() != EOF) {
    }
}
