#include "AudioLibrary.h"
#include "ScannedState.h"
#include "StoreJournal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

// A process that makes change after change, its journal folded every few of them, is killed at
// random moments of its appends and folds. The next start finds the state of the last change it
// reported saved, or of the one it was writing: never less, never anything else.

namespace {

const char *const childStore = "QUORL_JOURNAL_KILL_CHILD_STORE";
constexpr int childSounds = 20000;
constexpr int childChanges = 300;
// A journal this long is folded: every ten-odd changes.
constexpr qint64 childFoldAt = 3000;

AudioState baseState()
{
    return scannedState(childSounds, QStringLiteral("门铃"), QStringLiteral("界面与提示"), 20000, 3.0, 1);
}

// Change `k` (from 1): a folder added, one sound renamed, one record changed.
SaveQueue::Edit change(int k)
{
    return [k](AudioState &next) {
        next.settings.folders.append(QStringLiteral("/改动/%1").arg(k));
        next.items[k].name = QStringLiteral("改名_%1").arg(k);
        next.records[next.items.at(k).path].revision = k + 1;
        return std::optional<QString>();
    };
}

AudioState stateAfter(const AudioState &base, int changes)
{
    AudioState state = base;
    for (int k = 1; k <= changes; ++k)
        change(k)(state);
    return state;
}

// What the test waits for before it kills the child: the `count`th event of a kind on a file.
struct KillMoment {
    const char *name;
    std::uint32_t event;
    // The file the event is on: the journal, library.json, or a temporary file ("" ).
    const char *file;
    // The count is drawn from 1 to this.
    int most;
};

void PrintTo(const KillMoment &moment, std::ostream *out)
{
    *out << moment.name;
}

bool isTemporary(const QString &name)
{
    return name.startsWith(QLatin1String("library.json.")) && name != QLatin1String("library.json.journal")
           && name != QLatin1String("library.json.lock");
}

class JournalKillTest : public ::testing::TestWithParam<KillMoment> {};

TEST_P(JournalKillTest, LeavesTheLastSavedChangeOrTheOneBeingWritten)
{
    const KillMoment moment = GetParam();
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const int count = 1 + int(random.bounded(quint32(moment.most)));
    SCOPED_TRACE(::testing::Message() << "killed at event " << count << " (seed " << seed << ")");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("state"));
    const QString store = folder + QStringLiteral("/library.json");
    const AudioState base = baseState();
    ASSERT_TRUE(AudioLibrary(Catalog{}, store, QString()).save(base));

    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childStore), store);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=JournalKillChild.DISABLED_ChangesUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());

    int seen = 0;
    QDeadlineTimer deadline(180000);
    while (seen < count) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 100) != 1) {
            ASSERT_FALSE(child.waitForFinished(0)) << "the child ended before " << moment.name;
            ASSERT_FALSE(deadline.hasExpired()) << "the child never got to " << moment.name;
            continue;
        }
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; length > 0 && at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            const bool onFile = *moment.file ? name == QLatin1String(moment.file) : isTemporary(name);
            if ((event->mask & moment.event) && onFile)
                ++seen;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished());
    ::close(watch);
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Every change the child was told was saved, in order.
    int saved = 0;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("saved "))
            saved = line.mid(6).toInt();
    }

    AudioLibrary reopened(Catalog{}, store, QString());
    EXPECT_TRUE(reopened.canSave());
    // A change cut short may leave a torn frame, which is dropped and said so; nothing else.
    if (reopened.warning())
        EXPECT_TRUE(reopened.warning()->startsWith(QStringLiteral("本地索引的修改日志末尾损坏"))) << reopened.warning()->toStdString();
    const int found = int(reopened.state().settings.folders.size()) - 1;
    ASSERT_TRUE(found == saved || found == saved + 1) << "saved " << saved << ", found " << found;
    EXPECT_EQ(reopened.state(), stateAfter(base, found));

    // And it goes on from there as any library does.
    reopened.change(change(found + 1));
    reopened.waitForWrites();
    QString error;
    const std::optional<AudioState> stored = StoreJournal::readStore(store, &error);
    ASSERT_TRUE(stored) << error.toStdString();
    EXPECT_EQ(*stored, stateAfter(base, found + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, JournalKillTest,
    ::testing::Values(KillMoment{"appending", IN_MODIFY, "library.json.journal", 40},
                      KillMoment{"foldStarted", IN_CREATE, "", 6},
                      KillMoment{"foldWriting", IN_MODIFY, "", 30},
                      KillMoment{"foldRenamed", IN_MOVED_TO, "library.json", 3},
                      KillMoment{"newJournalInPlace", IN_MOVED_TO, "library.json.journal", 3}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

// Runs only as the child of JournalKillTest: makes change after change on the store it is given,
// saying each one it was told was saved, then waits to be killed.
TEST(JournalKillChild, DISABLED_ChangesUntilKilled)
{
    const QString store = qEnvironmentVariable(childStore);
    ASSERT_FALSE(store.isEmpty());
    AudioLibrary library(Catalog{}, store, QString());
    ASSERT_TRUE(library.canSave());
    StoreWriter::Limits limits;
    limits.foldAtBytes = childFoldAt;
    library.setStoreLimits(limits);
    for (int k = 1; k <= childChanges; ++k) {
        bool saved = false;
        library.change(change(k), [&saved](bool ok) { saved = ok; });
        library.waitForWrites();
        ASSERT_TRUE(saved);
        std::printf("saved %d\n", k);
        std::fflush(stdout);
    }
    // Killed by now at the latest; a parent that is gone closes the input and lets it end.
    while (std::getchar() != EOF) {
    }
}
