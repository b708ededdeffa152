#include "PreviewLevels.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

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

TEST(PreviewLevelsStandard, FileIsInTheApplicationsCacheFolder)
{
    EXPECT_EQ(PreviewLevels::standardFile(),
              qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/app.kelvarion.bramvault/levels.tsv"));
}

} // namespace
