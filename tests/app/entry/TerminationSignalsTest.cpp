#include "StateCoding.h"
#include "TestSupport.h"
#include "WavWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace {

struct SignalCase {
    const char *name;
    int signalNumber;
};

const SignalCase kSignals[] = {
    {"Terminate", SIGTERM},   // a desktop logout, `kill`
    {"Interrupt", SIGINT},    // Ctrl+C in the terminal
    {"HangUp", SIGHUP},       // the terminal closed
};

// A library large enough that writing it takes a while, watching the Downloads folder.
AudioState largeLibrary(int count)
{
    AudioState state;
    state.settings.watchDownloads = true;
    state.items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("雨声_%1").arg(i, 6, 10, QLatin1Char('0'));
        state.items.append(Sound{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), name,
                                 QStringLiteral("/素材盘/音效库/%1/%2.wav").arg(i / 500).arg(name),
                                 QStringLiteral("音效库"), QStringLiteral("待试听"), {QStringLiteral("雨")}, {}});
    }
    return state;
}

// The write of a new library.json under way in process `pid`: it holds a file in `folder`
// open that is neither the store, its journal (open between changes) nor its lock (a new
// library.json is written to a temporary file and renamed only at the end).
bool writingInto(qint64 pid, const QString &folder)
{
    const QByteArray fds = "/proc/" + QByteArray::number(pid) + "/fd/";
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    DIR *listing = ::opendir(fds.constData());
    if (!listing)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(listing)) {
        char target[4096];
        const ssize_t length = ::readlinkat(::dirfd(listing), entry->d_name, target, sizeof target);
        const QByteArray link(target, length > 0 ? length : 0);
        // The state snapshot, written in the background once the window has painted, is not the
        // change being waited for, nor is the journal held open for appends.
        if (link.startsWith(prefix) && !link.endsWith("/library.json") && !link.endsWith("/library.json.journal")
            && !link.endsWith("/library.json.lock") && !link.contains("/library.json.snapshot")) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

class EndsOnSignal : public ::testing::TestWithParam<SignalCase> {};

// The real executable: the watched Downloads folder holds a new sound, so the scan at start
// makes a change, and the signal arrives while that change is being written (the program is
// stopped mid-write, signalled, and let go on). The program ends
// as Ctrl+Q ends it: the change is in library.json and the exit status is 0.
TEST_P(EndsOnSignal, WritesTheQueuedChangeAndEndsWithStatusZero)
{
    QTemporaryDir home;
    const QString folder = home.filePath(".local/share/app.kelvarion.bramvault");
    const QString store = folder + "/library.json";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WavWriter::writeBytes(store, encodeState(largeLibrary(20000))));
    // New sounds in the watched Downloads folder, each settled long ago so that the watch takes
    // it at once: every one makes a change.
    QStringList sounds;
    const auto drop = [&] {
        const QString name = QStringLiteral("敲门%1.wav").arg(sounds.size());
        const QString hidden = home.filePath("Downloads/." + name);
        if (!WavWriter::write(hidden, {44100, 1, WavWriter::Encoding::Int16}, 4410,
                              [](int, qint64 frame) { return frame % 100 < 50 ? 0.25f : -0.25f; }))
            return false;
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= 3600;
        times[1] = times[0];
        sounds.append(home.filePath("Downloads/" + name));
        return ::utimensat(AT_FDCWD, QFile::encodeName(hidden).constData(), times, 0) == 0
            && QFile::rename(hidden, sounds.last());
    };
    ASSERT_TRUE(drop());
    const QString runtime = home.filePath("run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QProcessEnvironment env = privateHomeEnvironment(home.path(), runtime);
    QProcess quorl;
    quorl.setProcessEnvironment(env);
    // A test run under nohup would hand its ignored SIGHUP on; the program keeps an ignored
    // signal ignored, so the child starts with the default dispositions.
    quorl.setChildProcessModifier([] {
        for (const SignalCase &c : kSignals)
            std::signal(c.signalNumber, SIG_DFL);
    });
    quorl.start(QUORL_EXECUTABLE, {});
    ASSERT_TRUE(quorl.waitForStarted(10000));

    // Looked for as fast as /proc answers, then the program is frozen mid-write: the change is
    // queued, not yet in force, when the signal arrives. A write that ends before it is seen
    // (the scan at start, on a busy machine) is followed by another sound and another try.
    const qint64 pid = quorl.processId();
    const QByteArray storeName = QFile::encodeName(store);
    const auto storeInode = [&] {
        struct stat info {};
        return ::stat(storeName.constData(), &info) == 0 ? info.st_ino : 0;
    };
    bool queued = false;
    for (int attempt = 0; attempt < 8 && !queued; ++attempt) {
        if (attempt > 0)
            ASSERT_TRUE(drop());
        const ino_t before = storeInode();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!writingInto(pid, folder) && storeInode() == before && quorl.state() == QProcess::Running
               && std::chrono::steady_clock::now() < deadline)
            continue;
        ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
        queued = writingInto(pid, folder);
        if (!queued)
            ASSERT_EQ(::kill(pid_t(pid), SIGCONT), 0);
    }
    ASSERT_TRUE(queued) << "no write was caught under way: " << quorl.readAllStandardError().constData();
    // The file in force while the change is queued; once the change is written, another replaces it.
    const ino_t inForce = storeInode();
    ASSERT_EQ(::kill(pid_t(pid), GetParam().signalNumber), 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGCONT), 0);

    ASSERT_TRUE(quorl.waitForFinished(60000));
    EXPECT_EQ(quorl.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(quorl.exitCode(), 0);

    QString error;
    int errorNumber = 0;
    const std::optional<AudioState> written = readState(store, &error, &errorNumber);
    ASSERT_TRUE(written) << error.toStdString();
    EXPECT_NE(storeInode(), inForce) << "the change being written when the signal came was lost";
    // The sound the scan at start found is in it, whichever write was caught. Sounds dropped for
    // a later try may still have been in a scan the quit ended, as with Ctrl+Q.
    const bool listed = std::any_of(written->items.cbegin(), written->items.cend(),
                                    [&](const Sound &s) { return s.path == sounds.first(); });
    EXPECT_TRUE(listed) << "the scan's change was lost";
    // Nothing half-written is left beside it; the quit folded the journal into it.
    QStringList beside = QDir(folder).entryList({"library.json.*"}, QDir::Files | QDir::Hidden);
    beside.removeAll("library.json.snapshot");   // a cache, written whole or not at all
    EXPECT_EQ(beside, (QStringList{"library.json.journal", "library.json.lock"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsOnSignal, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

} // namespace
