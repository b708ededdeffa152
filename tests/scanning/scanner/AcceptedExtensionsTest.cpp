// Which files a pass counts: every accepted extension, in any case, and nothing else; and a
// desktop sound theme's .oga files become sounds like any other Ogg audio.

#include "AudioEncoder.h"
#include "ScanFixture.h"

#include <QDir>

namespace {

using AcceptedExtensions = ScanFixture;

TEST_F(AcceptedExtensions, EveryAcceptedExtensionIsCountedInAnyCase)
{
    const QStringList accepted{"wav", "wave", "aif", "aiff", "aifc", "mp3", "m4a", "aac", "flac", "caf",
                               "mp4a", "ogg", "opus", "wma", "m4b", "m4r", "au", "snd", "bwf", "oga"};
    EXPECT_EQ(AudioScanner::extensions, accepted);
    // Empty files are enough: they are counted before inspection turns them down.
    for (const QString &ext : accepted) {
        ASSERT_TRUE(testwav::writeBytes(path("lower." + ext), {}));
        ASSERT_TRUE(testwav::writeBytes(path("upper." + ext.toUpper()), {}));
    }
    for (const char *name : {"theme.ogx", "clip.oga.part", "notes.oga.txt", "oga"})
        ASSERT_TRUE(testwav::writeBytes(path(QString::fromUtf8(name)), {}));
    const ScanOutput output = pass();
    EXPECT_EQ(output.report.scanned, 2 * accepted.size());
}

TEST_F(AcceptedExtensions, SoundThemeOgaFilesBecomeSounds)
{
    AudioEncoder::Spec spec;
    spec.muxer = "ogg";
    spec.encoder = "libvorbis";
    spec.frames = 11025;
    ASSERT_TRUE(QDir().mkpath(path("freedesktop/stereo")));
    ASSERT_EQ(AudioEncoder::write(path("freedesktop/stereo/bell.oga"), spec), QString());
    spec.frames = 22050;
    ASSERT_EQ(AudioEncoder::write(path("freedesktop/stereo/dialog-warning.oga"), spec), QString());
    const ScanOutput output = pass();
    EXPECT_EQ(output.report.scanned, 2);
    EXPECT_EQ(output.report.added, 2);
    EXPECT_EQ(output.report.failures, 0);
    const Sound *bell = soundAt(path("freedesktop/stereo/bell.oga"));
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->name, "bell.oga");
}

} // namespace
