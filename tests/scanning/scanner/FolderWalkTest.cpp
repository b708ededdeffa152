/*
 * Checks how a scan walks its requested folders: the order it visits files, what it counts, which
 * paths it turns into report lines, and what it leaves in the library. Tests build a tree under
 * the fixture's temporary folder, run pass() on it or on chosen subfolders, then compare the
 * returned report, items and records. State carries over from one pass to the next within a test,
 * so a second pass sees the sounds and records of the first. Permission tests must withdraw
 * access, scan inside the AsNobody scope, and restore access before they skip or assert.
 */
#include "AsNobody.h"
#include "ScanFixture.h"

#include "AudioLibraryError.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using FolderWalk = ScanFixture;

// Execute is included because an owner needs it to enter a folder. It is also the value that tells
// RequestedFolder no permission was withdrawn.
const QFileDevice::Permissions ownerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

const QString unsupported = QStringLiteral("系统音频解码器无法打开文件，可能是格式不支持或文件已损坏。");
// The program's own texts for the common causes: a report reads the same under any locale.
const QString missingText = QStringLiteral("文件或文件夹不存在。");
const QString notAFolderText = QStringLiteral("路径不是文件夹。");
const QString noPermissionText = QStringLiteral("没有访问权限。");

// Keeps the report's order, so comparing the result with a list checks the order of the walk as
// well as its members.
QStringList linePaths(const ScanReport &report)
{
    QStringList list;
    for (const ScanLine &line : report.details)
        list.append(line.path);
    return list;
}

// Upper case sorts before lower case, and ä (U+00E4) after b. The folder a takes its place among
// the files, so its contents come between Z.wav and b.wav, with a/deeper before a/x.wav. The
// suffix matches in any letter case. Of the twelve names, five drop out: the two hidden paths, the
// one without a suffix, and those ending in .part and .txt.
TEST_F(FolderWalk, DepthFirstInCodePointOrderWithFilters)
{
    // A different seed gives each file different content. Files with equal content would be merged
    // as duplicates and the added count would fall below 7.
    int seed = 1;
    for (const char *name : {"b.wav", "B.wav", "a/x.wav", "ä.wav", "Z.wav", "Take.WAV", "a/deeper/y.Wave",
                             ".hidden.wav", ".hiddendir/h.wav", "noext", "clip.wav.part", "notes.txt"})
        ASSERT_TRUE(testwav::writeWav(path(QString::fromUtf8(name)), seed++));
    const ScanOutput output = pass();
    EXPECT_EQ(output.report.scanned, 7);
    EXPECT_EQ(output.report.added, 7);
    const QStringList expected = {path("B.wav"), path("Take.WAV"), path("Z.wav"), path("a/deeper/y.Wave"),
                                  path("a/x.wav"), path("b.wav"), path("ä.wav")};
    EXPECT_EQ(linePaths(output.report), expected);
    const QStringList words = results(output.report);
    EXPECT_EQ(words.count("已收录"), words.size());
    // The next line dereferences this optional, so an absent value has to end the test here.
    ASSERT_TRUE(output.report.finished);
    EXPECT_GE(*output.report.finished, output.report.started);
}

struct ProgressCase {
    const char *label;
    int files;
    // The running counts expected from the callback, in order: 50 files give 25 and then 50, while
    // 24 files give no call.
    std::vector<qint64> calls;
};

class WalkProgress : public ScanFixture, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(WalkProgress, EveryTwentyFifthFile)
{
    // Empty files are enough: they are counted before inspection turns them down.
    for (int i = 0; i < GetParam().files; ++i)
        ASSERT_TRUE(testwav::writeBytes(path(QStringLiteral("f%1.wav").arg(i, 3, 10, QLatin1Char('0'))), {}));
    std::vector<qint64> calls;
    const ScanOutput output = pass({}, false, [&](qint64 n) { calls.push_back(n); });
    EXPECT_EQ(calls, GetParam().calls);
    EXPECT_EQ(output.report.scanned, GetParam().files);
}

INSTANTIATE_TEST_SUITE_P(Table, WalkProgress,
                         ::testing::Values(ProgressCase{"TwentyFour", 24, {}}, ProgressCase{"TwentyFive", 25, {25}},
                                           ProgressCase{"Fifty", 50, {25, 50}}),
                         [](const auto &info) { return std::string(info.param.label); });

// The nested folders are requested before lib, so when the walk reaches lib only top.wav is new to
// it. A second look at inner.wav and got.wav would make scanned 5 instead of 3.
TEST_F(FolderWalk, OverlappingFoldersInspectOnceWithFirstFoldersLabel)
{
    ASSERT_TRUE(testwav::writeWav(path("lib/top.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("lib/sub/inner.wav"), 2));
    ASSERT_TRUE(testwav::writeWav(path("lib/dl/got.wav"), 3));
    // This equals the requested path character for character, which is what earns the label 下载 in
    // place of the folder's own name, dl.
    downloads = path("lib/dl");
    const ScanOutput output = pass({path("lib/sub"), path("lib/dl"), path("lib")});
    EXPECT_EQ(output.report.scanned, 3);
    EXPECT_EQ(output.report.added, 3);
    ASSERT_EQ(output.items.size(), 3);
    EXPECT_EQ(soundAt(path("lib/sub/inner.wav"))->source, "sub");
    EXPECT_EQ(soundAt(path("lib/dl/got.wav"))->source, "下载");
    EXPECT_EQ(soundAt(path("lib/top.wav"))->source, "lib");
}

// The request ends in a slash and the downloads path does not, so the two differ as text and the
// label is the plain folder name. The slash must not show up doubled in the stored path either.
TEST_F(FolderWalk, TrailingSlashIsNotTheDownloadsFolder)
{
    ASSERT_TRUE(testwav::writeWav(path("dl/got.wav"), 1));
    downloads = path("dl");
    pass({path("dl/")});
    ASSERT_EQ(state.items.size(), 1);
    EXPECT_EQ(state.items.first().source, "dl");
    EXPECT_EQ(state.items.first().path, path("dl/got.wav"));
}

// plain.wav is a playable file asked for as a folder. It gives a failure line and is not scanned
// as audio, so failures reaches 2 while scanned stays at 1.
TEST_F(FolderWalk, FolderProblemsAreLinesAndThePassGoesOn)
{
    ASSERT_TRUE(testwav::writeWav(path("good/a.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("plain.wav"), 2));
    const ScanOutput output = pass({path("missing"), path("plain.wav"), path("good")});
    ASSERT_EQ(output.report.details.size(), 3);
    EXPECT_EQ(output.report.details[0], (ScanLine{path("missing"), "失败", missingText}));
    EXPECT_EQ(output.report.details[1], (ScanLine{path("plain.wav"), "失败", notAFolderText}));
    EXPECT_EQ(output.report.details[2].result, "已收录");
    EXPECT_EQ(output.report.failures, 2);
    EXPECT_EQ(output.report.scanned, 1);
    EXPECT_EQ(output.report.added, 1);
}

TEST_F(FolderWalk, UnreadableFolderIsALine)
{
    ASSERT_TRUE(testwav::writeWav(path("closed/a.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("open/b.wav"), 2));
    ASSERT_TRUE(QFile::setPermissions(path("closed"), QFileDevice::Permissions()));
    // Both results are declared outside the inner scope, so they outlive it and can be checked
    // after access is restored.
    ScanOutput output;
    ScanOutput direct;
    bool stopped = false;
    {
        AsNobody nobody(dir.path());
        // A superuser ignores permission bits. This probe finds out whether they bind the current
        // user, and the test is skipped when they do not.
        stopped = !canOpen(path("closed"));
        if (stopped) {
            output = pass();
            // The chosen folder itself unreadable: one line for the folder.
            direct = pass({path("closed")});
        }
    }
    // No assertion or skip stands between withdrawing the permissions and this line, so the folder
    // can be entered again whichever way the test ends.
    QFile::setPermissions(path("closed"), ownerAll);
    if (!stopped)
        GTEST_SKIP() << "permissions do not stop this user";
    ASSERT_EQ(output.report.details.size(), 2);
    // closed sorts before open, so the failure comes first and the second line shows that the walk
    // went on past it.
    EXPECT_EQ(output.report.details[0], (ScanLine{path("closed"), "失败", noPermissionText}));
    EXPECT_EQ(output.report.details[1].path, path("open/b.wav"));
    EXPECT_EQ(output.report.details[1].result, "已收录");
    ASSERT_EQ(direct.report.details.size(), 1);
    EXPECT_EQ(direct.report.details[0], (ScanLine{path("closed"), "失败", noPermissionText}));
}

// What a requested folder that cannot be walked reports: one line for the folder, in the
// program's words for the common causes, whatever the locale.
struct FolderCase {
    const char *label;
    const char *made;                     // "missing", "file" or "folder"
    QFileDevice::Permissions permissions; // for a folder: what it allows its owner
    // Called when the report is compared, so the text is fetched while the test runs and not while
    // the table is built.
    std::function<QString()> note;
};

class RequestedFolder : public ScanFixture, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(RequestedFolder, GivesOneLineAndThePassGoesOn)
{
    const FolderCase &c = GetParam();
    // The folder carries an audio suffix, so a plain file of this name would pass the name filter.
    // Its refusal must come from its not being a folder.
    const QString folder = path("asked.wav");
    ASSERT_TRUE(testwav::writeWav(path("good/a.wav"), 1));
    if (qstrcmp(c.made, "file") == 0) {
        ASSERT_TRUE(testwav::writeWav(folder, 2));
    } else if (qstrcmp(c.made, "folder") == 0) {
        // The inner file has to exist before the permissions are cut, since nothing could be
        // created in the folder afterwards.
        ASSERT_TRUE(testwav::writeWav(folder + "/inside.wav", 3));
        ASSERT_TRUE(QFile::setPermissions(folder, c.permissions));
    }
    ScanOutput output;
    // Starts true because a missing path or a plain file needs no permission check. Only a folder
    // with reduced permissions is probed.
    bool stopped = true;
    {
        AsNobody nobody(dir.path());
        if (qstrcmp(c.made, "folder") == 0 && c.permissions != ownerAll)
            stopped = !canOpen(folder) || !canOpen(folder + "/inside.wav");
        if (stopped)
            output = pass({folder, path("good")});
    }
    // The result is ignored: in the Missing case there is nothing to change and the call simply
    // fails.
    QFile::setPermissions(folder, ownerAll);
    if (!stopped)
        GTEST_SKIP() << "permissions do not stop this user";
    ASSERT_EQ(output.report.details.size(), 2);
    EXPECT_EQ(output.report.details[0], (ScanLine{folder, "失败", c.note()}));
    EXPECT_EQ(output.report.details[1].path, path("good/a.wav"));
    EXPECT_EQ(output.report.details[1].result, "已收录");
    EXPECT_EQ(output.report.failures, 1);
    // Counts good/a.wav alone. The requested folder adds to failures without being scanned,
    // although its name ends in .wav.
    EXPECT_EQ(output.report.scanned, 1);
    EXPECT_FALSE(output.records.contains(folder + "/inside.wav"));
}

// Read without execute lets the names be listed but not the entries reached, which has its own
// text. Execute without read forbids the listing itself and reads as missing permission. Both bits
// are given to owner and others, so the case does not depend on which of the two the pass runs as.
INSTANTIATE_TEST_SUITE_P(
    Table, RequestedFolder,
    ::testing::Values(
        FolderCase{"Missing", "missing", {}, [] { return missingText; }},
        FolderCase{"PlainFile", "file", {}, [] { return notAFolderText; }},
        FolderCase{"Unreadable", "folder", QFileDevice::Permissions(), [] { return noPermissionText; }},
        FolderCase{"NotSearchable", "folder", QFileDevice::ReadOwner | QFileDevice::ReadOther,
                   [] { return QStringLiteral("无法枚举目录。"); }},
        FolderCase{"SearchableNotListable", "folder", QFileDevice::ExeOwner | QFileDevice::ExeOther,
                   [] { return noPermissionText; }}),
    [](const auto &info) { return std::string(info.param.label); });

// Unlike a closed folder, a closed file gets the decoder's text, not the permission text, and the
// failure is also kept in a record under its path.
TEST_F(FolderWalk, UnreadableFileFailsWithRecord)
{
    ASSERT_TRUE(testwav::writeWav(path("locked.wav"), 1));
    ASSERT_TRUE(QFile::setPermissions(path("locked.wav"), QFileDevice::Permissions()));
    ScanOutput output;
    bool stopped = false;
    {
        AsNobody nobody(dir.path());
        stopped = !canOpen(path("locked.wav"));
        if (stopped)
            output = pass();
    }
    QFile::setPermissions(path("locked.wav"), ownerAll);
    if (!stopped)
        GTEST_SKIP() << "permissions do not stop this user";
    ASSERT_EQ(output.report.details.size(), 1);
    EXPECT_EQ(output.report.details[0].result, "失败");
    EXPECT_EQ(output.report.details[0].note, unsupported);
    EXPECT_EQ(output.records.value(path("locked.wav")).error, unsupported);
    EXPECT_TRUE(output.items.isEmpty());
}

// Six paths end in .wav: real, fifo, sock, link, folder.wav and the file inside it. All count as
// scanned, but just the two regular files are added. The other four give no line, no failure and
// no record. folder.wav is still entered like any folder.
TEST_F(FolderWalk, SpecialFilesNamedLikeAudioAreCountedAndLeaveNoTrace)
{
    ASSERT_TRUE(testwav::writeWav(path("real.wav"), 1));
    // Opening a FIFO for reading blocks until a writer appears, so a scan that tried to open this
    // one would hang here.
    ASSERT_EQ(::mkfifo(path("fifo.wav").toUtf8().constData(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = path("sock.wav").toUtf8();
    // sun_path is a small fixed array. A long temporary path has to stop the test before the copy
    // overruns it, and the strict comparison leaves room for the terminating zero set by the empty
    // initializer.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding is what creates the socket file on disk.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::symlink(path("real.wav").toUtf8().constData(), path("link.wav").toUtf8().constData()), 0);
    QDir().mkpath(path("folder.wav"));
    ASSERT_TRUE(testwav::writeWav(path("folder.wav/inside.wav"), 2));

    const ScanOutput output = pass();
    ::close(sock);
    EXPECT_EQ(output.report.scanned, 6);
    EXPECT_EQ(output.report.added, 2);
    EXPECT_EQ(output.report.failures, 0);
    EXPECT_EQ(output.report.details.size(), 2);
    for (const char *name : {"fifo.wav", "sock.wav", "link.wav", "folder.wav"})
        EXPECT_FALSE(output.records.contains(path(QString::fromUtf8(name)))) << name;
}

// up and self.wav both lead back to loop, so following either would meet a.wav again without end.
// self.wav is counted for its suffix, which with a.wav makes 2. up and dangling have no suffix and
// are passed over.
TEST_F(FolderWalk, SymbolicLinkLoopsAreNotFollowed)
{
    ASSERT_TRUE(testwav::writeWav(path("loop/a.wav"), 1));
    ASSERT_EQ(::symlink("..", path("loop/up").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(path("loop").toUtf8().constData(), path("loop/self.wav").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(path("elsewhere").toUtf8().constData(), path("dangling").toUtf8().constData()), 0);
    const ScanOutput output = pass();
    EXPECT_EQ(output.report.scanned, 2);
    EXPECT_EQ(output.report.added, 1);
    EXPECT_EQ(output.report.failures, 0);
}

TEST_F(FolderWalk, NameThatIsNotUtf8IsAReadableFailure)
{
    ASSERT_TRUE(testwav::writeWav(path("good.wav"), 1));
    // The bytes FF and FE cannot occur in UTF-8, and the C3 in the folder's name begins a sequence
    // that is never completed.
    const QByteArray bad = dir.path().toUtf8() + "/bad\xff\xfe.wav";
    const QByteArray badDir = dir.path().toUtf8() + "/dir\xc3";
    const QByteArray content = testwav::wavBytes(2);
    // Plain system calls take the raw bytes, which a QString path could not carry unchanged.
    for (const QByteArray &file : {bad, badDir + "/in.wav"}) {
        if (file.startsWith(badDir)) {
            ASSERT_EQ(::mkdir(badDir.constData(), 0755), 0);
        }
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    const ScanOutput output = pass();
    // in.wav has a valid name of its own but fails because of its folder. The folder adds no line
    // itself.
    EXPECT_EQ(output.report.scanned, 3);
    EXPECT_EQ(output.report.added, 1);
    EXPECT_EQ(output.report.failures, 2);
    QStringList failed;
    for (const ScanLine &line : output.report.details) {
        if (line.result != "失败")
            continue;
        failed.append(line.path);
        EXPECT_EQ(line.note, QStringLiteral("文件名不是有效的 UTF-8 文本。"));
        // U+FFFD is what decoding puts in place of invalid bytes, so the path can be shown but no
        // longer opens the file.
        EXPECT_TRUE(line.path.contains(QChar(0xFFFD))) << line.path.toStdString();
    }
    EXPECT_EQ(failed, (QStringList{QString::fromUtf8(bad), QString::fromUtf8(badDir) + "/in.wav"}));
    // Nothing is keyed by a path that does not lead back to the file.
    EXPECT_EQ(output.records.size(), 1);
    EXPECT_EQ(output.items.size(), 1);
    // The temporary folder cannot remove what it cannot name.
    ::unlink(bad.constData());
    ::unlink((badDir + "/in.wav").constData());
    ::rmdir(badDir.constData());
}

// Even with nothing to walk, the report is completed: it has a finish time and keeps its trigger,
// and the counts add up to 0.
TEST_F(FolderWalk, EmptyRequestLeavesTheStateAlone)
{
    state.items.append(Sound{"id-1", "x.wav", "/x.wav", "s", "待试听", {}, {}});
    state.records.insert("/x.wav", ScanRecord{});
    // The scanner is built directly because pass() with an empty list walks the whole temporary
    // folder, as the progress tests rely on.
    AudioScanner scanner(ScanRequest{{}, "手动扫描", false}, state, categories, downloads);
    const ScanOutput output = scanner.run({});
    EXPECT_EQ(output.items, state.items);
    EXPECT_EQ(output.records, state.records);
    EXPECT_TRUE(output.report.finished);
    EXPECT_EQ(output.report.scanned + output.report.added + output.report.failures + output.report.unchanged, 0);
    EXPECT_EQ(output.report.trigger, "手动扫描");
}

// A scan adds and updates but does not prune. The second pass meets b.wav alone, hence 1
// unchanged, while the sound and record of a.wav remain from the first pass.
TEST_F(FolderWalk, DeletedFilesKeepTheirSounds)
{
    ASSERT_TRUE(testwav::writeWav(path("a.wav"), 1));
    ASSERT_TRUE(testwav::writeWav(path("b.wav"), 2));
    pass();
    ASSERT_TRUE(QFile::remove(path("a.wav")));
    const ScanOutput output = pass();
    EXPECT_EQ(output.items.size(), 2);
    EXPECT_TRUE(output.records.contains(path("a.wav")));
    EXPECT_EQ(output.report.unchanged, 1);
}

} // namespace
