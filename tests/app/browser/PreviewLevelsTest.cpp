#include "PreviewLevels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>

namespace {

// Runs `work` on a thread of its own and tells whether it ended within five seconds. If not, it
// is blocked opening or reading the FIFO `fifo`: a writer and reader are opened on it until the
// work gets out, so that the test can fail instead of hang.
bool endsWithoutBlocking(const std::function<void()> &work, const QString &fifo)
{
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) {
            char sink[4096];
            [[maybe_unused]] const ssize_t n = ::read(fd, sink, sizeof sink);
            done.wait_for(std::chrono::milliseconds(50));
            ::close(fd);
        }
    }
    return false;
}

class PreviewLevelsTest : public ::testing::Test {
protected:
    QString lines() const
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("cache/levels.tsv"));
};

TEST_F(PreviewLevelsTest, MeasurementsOutliveTheRun)
{
    const PreviewLevels::Level loud{-12.5, -0.25};
    const PreviewLevels::Level silent{std::nullopt, std::nullopt};
    const PreviewLevels::Level noPeak{-30.0, std::nullopt};
    {
        PreviewLevels levels(file);
        levels.remember(QStringLiteral("10\t5\t/a.wav"), loud);
        levels.remember(QStringLiteral("11\t6\t/tab\there.wav"), silent);
        levels.remember(QStringLiteral("12\t7\t/b.wav"), noPeak);
        EXPECT_EQ(levels.find(QStringLiteral("10\t5\t/a.wav")), loud);
        EXPECT_FALSE(levels.find(QStringLiteral("10\t6\t/a.wav")));
    }
    PreviewLevels next(file);
    next.adopt(PreviewLevels::readFile(file, PreviewLevels::kDefaultLimit));
    EXPECT_EQ(next.size(), 3);
    EXPECT_EQ(next.find(QStringLiteral("10\t5\t/a.wav")), loud);
    EXPECT_EQ(next.find(QStringLiteral("11\t6\t/tab\there.wav")), silent);
    EXPECT_EQ(next.find(QStringLiteral("12\t7\t/b.wav")), noPeak);
}

TEST_F(PreviewLevelsTest, LineBreaksInPathsStayInMemory)
{
    PreviewLevels levels(file);
    levels.remember(QStringLiteral("1\t1\t/line\nbreak.wav"), {-20.0, -3.0});
    EXPECT_TRUE(levels.find(QStringLiteral("1\t1\t/line\nbreak.wav")));
    EXPECT_TRUE(PreviewLevels::readFile(file, 10).isEmpty());
}

TEST_F(PreviewLevelsTest, FileKeepsTheNewestEntriesUpToItsLimit)
{
    PreviewLevels levels(file);
    for (int i = 0; i < 6; ++i)
        levels.remember(QStringLiteral("1\t1\t/%1.wav").arg(i), {-double(i), -1.0});
    levels.remember(QStringLiteral("1\t1\t/0.wav"), {-50.0, -1.0});   // measured again: newest
    // A line cut short by a crash is dropped.
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write("-3\t-1\t1\t1\t/cut");
    }
    const PreviewLevels::Entries kept = PreviewLevels::readFile(file, 3);
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept.value(QStringLiteral("1\t1\t/0.wav")).loudness, -50.0);
    EXPECT_TRUE(kept.contains(QStringLiteral("1\t1\t/5.wav")));
    EXPECT_TRUE(kept.contains(QStringLiteral("1\t1\t/4.wav")));
    // The file was tidied to what was kept, oldest first.
    EXPECT_EQ(lines(), QStringLiteral("-4\t-1\t1\t1\t/4.wav\n-5\t-1\t1\t1\t/5.wav\n-50\t-1\t1\t1\t/0.wav\n"));
    EXPECT_EQ(PreviewLevels::readFile(file, 3), kept);
}

TEST_F(PreviewLevelsTest, WhatThisRunMeasuredWinsOverTheFile)
{
    PreviewLevels earlier(file);
    earlier.remember(QStringLiteral("1\t1\t/a.wav"), {-10.0, -1.0});
    PreviewLevels levels(file);
    levels.remember(QStringLiteral("1\t1\t/a.wav"), {-14.0, -2.0});
    levels.adopt({{QStringLiteral("1\t1\t/a.wav"), {-10.0, -1.0}}, {QStringLiteral("1\t1\t/b.wav"), {-9.0, -1.0}}});
    EXPECT_EQ(levels.find(QStringLiteral("1\t1\t/a.wav")), (PreviewLevels::Level{-14.0, -2.0}));
    EXPECT_TRUE(levels.find(QStringLiteral("1\t1\t/b.wav")));
}

TEST_F(PreviewLevelsTest, KeyFollowsTheFile)
{
    const QString path = dir.filePath(QStringLiteral("sound.wav"));
    EXPECT_FALSE(PreviewLevels::keyOf(path));
    EXPECT_FALSE(PreviewLevels::keyOf(dir.path()));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("abc");
    out.close();
    const std::optional<PreviewLevels::Key> key = PreviewLevels::keyOf(path);
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->startsWith(QStringLiteral("3\t")));
    EXPECT_TRUE(key->endsWith(QLatin1Char('\t') + path));
    EXPECT_EQ(PreviewLevels::keyOf(path), key);
    ASSERT_TRUE(out.open(QIODevice::Append));
    out.write("d");
    out.close();
    EXPECT_NE(PreviewLevels::keyOf(path), key);
}

// The cache file sits in a folder other programs can write to. Whatever stands in its place is
// never opened: a FIFO would block the reader (and the program's exit with it) or the main
// thread's append, a link to /dev/zero would feed the reader without end, a link elsewhere would
// send the lines there. It is replaced by a regular file, which then works as usual.
TEST_F(PreviewLevelsTest, OnlyARegularFileIsReadOrWritten)
{
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.tsv"));
    const QByteArray planted = "-20\t-3\t1\t1\t/planted.wav\n";
    const QByteArray at = QFile::encodeName(file);
    struct Case {
        const char *name;
        std::function<bool()> plant;
    };
    const Case cases[] = {
        {"LinkToAFile",
         [&] {
             QFile out(elsewhere);
             return out.open(QIODevice::WriteOnly) && out.write(planted) == planted.size()
                 && ::symlink(QFile::encodeName(elsewhere).constData(), at.constData()) == 0;
         }},
        {"DanglingLink", [&] { return ::symlink(QFile::encodeName(elsewhere).constData(), at.constData()) == 0; }},
        {"Fifo", [&] { return ::mkfifo(at.constData(), 0600) == 0; }},
    };
    const PreviewLevels::Key key = QStringLiteral("1\t1\t/a.wav");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        QFile::remove(elsewhere);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(c.plant());
        const QByteArray before = QFileInfo::exists(elsewhere) ? planted : QByteArray();

        PreviewLevels levels(file);
        ASSERT_TRUE(endsWithoutBlocking([&] { levels.remember(key, {-18.0, -2.0}); }, file)) << "the append blocked";
        EXPECT_TRUE(levels.find(key));
        PreviewLevels::Entries read;
        ASSERT_TRUE(endsWithoutBlocking([&] { read = PreviewLevels::readFile(file, 10); }, file)) << "the read blocked";
        EXPECT_TRUE(read.isEmpty());

        // The link's target is as it was: not written, not created.
        QFile target(elsewhere);
        EXPECT_EQ(target.open(QIODevice::ReadOnly) ? target.readAll() : QByteArray(), before);
        EXPECT_EQ(QFileInfo::exists(elsewhere), !before.isEmpty());

        // An ordinary cache from now on.
        struct stat info {};
        ASSERT_EQ(::lstat(at.constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        levels.remember(key, {-18.0, -2.0});
        EXPECT_EQ(PreviewLevels::readFile(file, 10).value(key), (PreviewLevels::Level{-18.0, -2.0}));
    }
}

// A line is only as good as the numbers in it: a hand-made line must not be able to set a gain
// of 1e49, and a damaged one must not pass as a level.
TEST_F(PreviewLevelsTest, LinesAMeasurementCannotGiveAreSkipped)
{
    struct Line {
        const char *text;
        bool kept;
    };
    const Line table[] = {
        {"-23.5\t-4.25\t1\t1\t/good.wav", true},
        {"-\t-\t1\t1\t/silence.wav", true},
        {"-30\t-\t1\t1\t/no-peak.wav", true},
        {"-70\t-80\t1\t1\t/quietest.wav", true},
        {"-1000\t-1000\t1\t1\t/hand-made.wav", false},
        {"-71\t-40\t1\t1\t/under-the-gate.wav", false},
        {"-20\t-400\t1\t1\t/peak-too-low.wav", false},
        {"1e49\t-3\t1\t1\t/huge.wav", false},
        {"-20\t1e308\t1\t1\t/huge-peak.wav", false},
        {"nan\t-3\t1\t1\t/nan.wav", false},
        {"-20\tinf\t1\t1\t/inf.wav", false},
        {"-inf\t-3\t1\t1\t/minus-inf.wav", false},
        {"loud\t-3\t1\t1\t/word.wav", false},
        {"\t-3\t1\t1\t/empty.wav", false},
    };
    QByteArray bytes;
    for (const Line &line : table)
        bytes += QByteArray(line.text) + '\n';
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    const PreviewLevels::Entries entries = PreviewLevels::readFile(file, 100);
    QByteArray tidied;
    for (const Line &line : table) {
        const QString text = QString::fromUtf8(line.text);
        const QString key = text.section(QLatin1Char('\t'), 2);
        EXPECT_EQ(entries.contains(key), line.kept) << line.text;
        if (line.kept)
            tidied += QByteArray(line.text) + '\n';
    }
    // The skipped lines are gone from the file.
    EXPECT_EQ(lines().toUtf8(), tidied);
}

// However the file grew, only its newest part is read: a bounded read, the newest lines kept.
TEST_F(PreviewLevelsTest, OnlyTheNewestPartOfALargeFileIsRead)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("-20\t-3\t1\t1\t/oldest.wav\n");
    out.write(QByteArray(PreviewLevels::kFileBoundBytes, 'x') + '\n');
    out.write("-21\t-3\t1\t1\t/newest.wav\n");
    out.close();

    const PreviewLevels::Entries entries = PreviewLevels::readFile(file, 100);
    EXPECT_EQ(entries.keys(), QList<PreviewLevels::Key>{QStringLiteral("1\t1\t/newest.wav")});
    EXPECT_EQ(lines(), QStringLiteral("-21\t-3\t1\t1\t/newest.wav\n"));
}

TEST(PreviewLevelsStandard, FileIsInTheApplicationsCacheFolder)
{
    EXPECT_EQ(PreviewLevels::standardFile(),
              qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/app.kelvarion.bramvault/levels.tsv"));
}

} // namespace
