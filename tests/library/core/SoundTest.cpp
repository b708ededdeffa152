/*
 * Checks which of a sound's locations existingPath() returns, and how paths() and equality treat
 * order. The fixture owns a temporary folder that is created anew for each test. Its helpers
 * either put an empty file there or only form a name, so a test decides location by location what
 * exists.
 */
#include "Sound.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class SoundUrlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString file(const QString &name)
    {
        // Opening for writing creates the file. It stays empty, since only its existence matters,
        // and the QFile closes it on return.
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
    QString missing(const QString &name) const { return dir.filePath(name); }

    static Sound sound(const QString &path, const QStringList &alternates)
    {
        return Sound{QStringLiteral("1"), QStringLiteral("n"), path, QStringLiteral("s"), QStringLiteral("c"), {},
                     alternates};
    }

    QTemporaryDir dir;
};

TEST_F(SoundUrlTest, IsTheFirstExistingLocation)
{
    const QString second = file(QStringLiteral("second.wav"));
    const QString third = file(QStringLiteral("third.wav"));
    // a.wav and b.wav are absent, so the answer is the third of four candidates.
    const Sound s = sound(missing(QStringLiteral("a.wav")), {missing(QStringLiteral("b.wav")), second, third});
    EXPECT_EQ(s.existingPath(), second);
}

TEST_F(SoundUrlTest, PrefersThePathWhenItExists)
{
    const QString path = file(QStringLiteral("a.wav"));
    EXPECT_EQ(sound(path, {file(QStringLiteral("b.wav"))}).existingPath(), path);
}

TEST_F(SoundUrlTest, FallsBackToThePathWhenNothingExists)
{
    const QString path = missing(QStringLiteral("a.wav"));
    EXPECT_EQ(sound(path, {missing(QStringLiteral("b.wav"))}).existingPath(), path);
}

TEST_F(SoundUrlTest, AskesTheFileSystemEveryTime)
{
    const QString path = missing(QStringLiteral("late.wav"));
    const QString alternate = file(QStringLiteral("early.wav"));
    const Sound s = sound(path, {alternate});
    EXPECT_EQ(s.existingPath(), alternate);
    // Created between two lookups on the same object: a cached first answer would still give the
    // alternate.
    file(QStringLiteral("late.wav"));
    EXPECT_EQ(s.existingPath(), path);
}

TEST_F(SoundUrlTest, ADanglingLinkIsAnExistingObject)
{
    const QString link = missing(QStringLiteral("link.wav"));
    // The link's target is never created. QFile::exists() follows links and gives false here, so a
    // lookup built on it alone would skip to b.wav.
    ASSERT_TRUE(QFile::link(missing(QStringLiteral("gone.wav")), link));
    EXPECT_EQ(sound(missing(QStringLiteral("a.wav")), {link, file(QStringLiteral("b.wav"))}).existingPath(), link);
}

TEST(SoundTest, PathsArePathThenAlternates)
{
    const Sound s{{}, {}, QStringLiteral("/a"), {}, {}, {}, {QStringLiteral("/b"), QStringLiteral("/c")}};
    EXPECT_EQ(s.paths(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
}

TEST(SoundTest, TagOrderMattersForEquality)
{
    Sound a{QStringLiteral("1"), QStringLiteral("n"), QStringLiteral("/p"), QStringLiteral("s"), QStringLiteral("c"),
            {QStringLiteral("x"), QStringLiteral("y")}, {}};
    Sound b = a;
    EXPECT_EQ(a, b);
    b.tags = {QStringLiteral("y"), QStringLiteral("x")};
    EXPECT_NE(a, b);
}

} // namespace
