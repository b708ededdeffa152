#include "AudioFile.h"
#include "AudioInput.h"
#include "AudioOverview.h"
#include "AudioPlayer.h"
#include "FixtureEncoder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Every way of reading a file must refuse it: the opener, the decoder, the player test and
// the waveform.
void expectRefusedEverywhere(const QString &path)
{
    EXPECT_FALSE(AudioInput::open(path)) << path.toStdString();
    EXPECT_FALSE(AudioFile::open(path));
    EXPECT_FALSE(AudioPlayer::canPlay(path));
    EXPECT_FALSE(AudioPlayer::create(path));
    EXPECT_FALSE(audioOverview(path).has_value());
}

class AudioInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A perfectly good file that a playlist or reference could point at.
        target = dir.filePath("target.wav");
        ASSERT_TRUE(FixtureEncoder::writeBytes(target, FixtureEncoder::floatWav(44100, 1, 4410, FixtureEncoder::tone)));
        ASSERT_TRUE(AudioPlayer::canPlay(target));
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureEncoder::writeBytes(path, bytes));
        return path;
    }

    QTemporaryDir dir;
    QString target;
};

// Playlists and concat scripts under an audio name: they name a decodable file, yet opening
// them must fail, because following them would read another file (or the network).
struct ReferenceCase {
    const char *name;
    const char *fileName;
    const char *text;  // %1 = the target's path
};

const ReferenceCase kReferences[] = {
    {"HlsAsWav", "list.wav", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://%1\n#EXT-X-ENDLIST\n"},
    {"HlsAsMp3", "list.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n%1\n#EXT-X-ENDLIST\n"},
    {"HlsAsM4a", "list.m4a", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n%1\n#EXT-X-ENDLIST\n"},
    {"HlsAsAac", "list.aac", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n%1\n#EXT-X-ENDLIST\n"},
    {"FfconcatAsWav", "list.wav", "ffconcat version 1.0\nfile '%1'\n"},
    {"FfconcatAsFlac", "list.flac", "ffconcat version 1.0\nfile 'file:%1'\n"},
    {"FfconcatAsOgg", "list.ogg", "ffconcat version 1.0\nfile '%1'\nfile '%1'\n"},
    {"HlsAsSnd", "list.snd", "#EXTM3U\n#EXTINF:10,\n%1\n"},
};

class ReferenceFileTest : public AudioInputTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(ReferenceFileTest, OpensNothingElse)
{
    const ReferenceCase c = GetParam();
    const QString path = write(c.fileName, QString::fromLatin1(c.text).arg(target).toUtf8());
    expectRefusedEverywhere(path);
}

INSTANTIATE_TEST_SUITE_P(Playlists, ReferenceFileTest, ::testing::ValuesIn(kReferences),
                         [](const ::testing::TestParamInfo<ReferenceCase> &info) { return std::string(info.param.name); });

TEST_F(AudioInputTest, BrokenFilesFailCleanly)
{
    const QByteArray good = FixtureEncoder::floatWav(44100, 2, 44100, FixtureEncoder::tone);
    QByteArray garbage(64 * 1024, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    expectRefusedEverywhere(write("empty.wav", {}));
    expectRefusedEverywhere(write("header-only.wav", good.left(20)));
    expectRefusedEverywhere(write("garbage.wav", garbage));
    expectRefusedEverywhere(write("garbage.mp3", garbage));
    expectRefusedEverywhere(write("garbage.m4a", garbage));
    expectRefusedEverywhere(write("garbage.flac", garbage));
    expectRefusedEverywhere(write("text.ogg", "just some words, not audio\n"));
    expectRefusedEverywhere(dir.filePath("missing.wav"));
}

TEST_F(AudioInputTest, TruncatedFileGivesWhatItHolds)
{
    // The header promises a second, the file holds a tenth of it.
    const QByteArray full = FixtureEncoder::floatWav(44100, 1, 44100, FixtureEncoder::tone);
    const QString path = write("cut.wav", full.left(44 + 4410 * 4));
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    ASSERT_TRUE(file);
    AudioBuffer buffer(1, AudioFile::kBlockFrames);
    qint64 total = 0;
    for (int guard = 0; guard < 100; ++guard) {
        ASSERT_TRUE(file->read(buffer));
        if (buffer.frameLength == 0)
            break;
        total += buffer.frameLength;
    }
    EXPECT_EQ(total, 4410);
    EXPECT_TRUE(AudioPlayer::canPlay(path));
}

TEST_F(AudioInputTest, SpecialFilesAreNotOpened)
{
    // Opening a FIFO for reading would block until a writer came; it must fail at once.
    const QString fifo = dir.filePath("x.wav");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    expectRefusedEverywhere(fifo);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.wav"));
    expectRefusedEverywhere(dir.filePath("folder.wav"));
    expectRefusedEverywhere("/dev/zero");
}

TEST_F(AudioInputTest, ContentsDecideWhenTheExtensionLies)
{
    const QByteArray wav = FixtureEncoder::floatWav(44100, 1, 4410, FixtureEncoder::tone);
    for (const char *name : {"wav-data.flac", "wav-data.mp3", "wav-data.m4a", "wav-data.ogg"}) {
        const QString path = write(name, wav);
        std::unique_ptr<AudioFile> file = AudioFile::open(path);
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(file->length(), 4410) << name;
        EXPECT_TRUE(AudioPlayer::canPlay(path)) << name;
    }
    FixtureEncoder::Spec spec;
    spec.muxer = "flac";
    spec.encoder = "flac";
    const QString flacAsWav = dir.filePath("flac-data.wav");
    ASSERT_EQ(FixtureEncoder::write(flacAsWav, spec), QString());
    EXPECT_TRUE(AudioPlayer::canPlay(flacAsWav));
}

TEST_F(AudioInputTest, NonAudioContainersAreRefused)
{
    // A format FFmpeg reads but which is no audio container of ours (here raw PCM in an AVI).
    FixtureEncoder::Spec spec;
    spec.muxer = "avi";
    spec.encoder = "pcm_s16le";
    const QString path = dir.filePath("clip.wav");
    ASSERT_EQ(FixtureEncoder::write(path, spec), QString());
    expectRefusedEverywhere(path);
}

} // namespace
