#include "AudioFile.h"
#include "AudioInput.h"
#include "AudioOverview.h"
#include "AudioPreview.h"
#include "AudioEncoder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Every way of reading a file must refuse it: the opener, the decoder, the preview check,
// the start of a preview (what the player's creation opens) and the waveform.
void expectRefusedEverywhere(const QString &path)
{
    EXPECT_FALSE(AudioInput::open(path)) << path.toStdString();
    EXPECT_FALSE(AudioFile::open(path));
    EXPECT_FALSE(canPreview(path));
    AudioBuffer first;
    EXPECT_FALSE(openPreview(path, first));
    EXPECT_FALSE(audioOverview(path).has_value());
}

class AudioInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A perfectly good file that a playlist or reference could point at.
        target = dir.filePath("target.wav");
        ASSERT_TRUE(WavWriter::writeBytes(target, WavWriter::floatWav(44100, 1, 4410, AudioEncoder::tone)));
        ASSERT_TRUE(canPreview(target));
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(WavWriter::writeBytes(path, bytes));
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
    const QByteArray good = WavWriter::floatWav(44100, 2, 44100, AudioEncoder::tone);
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
    const QByteArray full = WavWriter::floatWav(44100, 1, 44100, AudioEncoder::tone);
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
    EXPECT_TRUE(canPreview(path));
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
    const QByteArray wav = WavWriter::floatWav(44100, 1, 4410, AudioEncoder::tone);
    for (const char *name : {"wav-data.flac", "wav-data.mp3", "wav-data.m4a", "wav-data.ogg"}) {
        const QString path = write(name, wav);
        std::unique_ptr<AudioFile> file = AudioFile::open(path);
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(file->length(), 4410) << name;
        EXPECT_TRUE(canPreview(path)) << name;
    }
    AudioEncoder::Spec spec;
    spec.muxer = "flac";
    spec.encoder = "flac";
    const QString flacAsWav = dir.filePath("flac-data.wav");
    ASSERT_EQ(AudioEncoder::write(flacAsWav, spec), QString());
    EXPECT_TRUE(canPreview(flacAsWav));
}

TEST_F(AudioInputTest, NonAudioContainersAreRefused)
{
    // A format FFmpeg reads but which is no audio container of ours (here raw PCM in an AVI).
    AudioEncoder::Spec spec;
    spec.muxer = "avi";
    spec.encoder = "pcm_s16le";
    const QString path = dir.filePath("clip.wav");
    ASSERT_EQ(AudioEncoder::write(path, spec), QString());
    expectRefusedEverywhere(path);
}

} // namespace

namespace {

// Frames a decode of the whole file yields, with no stated length to stop it.
qint64 decodeAll(const QString &path)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(path, nullptr, AudioFile::Length::Stated);
    if (!file)
        return -1;
    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    qint64 total = 0;
    while (file->read(buffer) && buffer.frameLength > 0)
        total += buffer.frameLength;
    return total;
}

// The length every reader reports for a file that opens.
void expectLengthEverywhere(const QString &path, qint64 frames, int rate)
{
    QString error;
    std::unique_ptr<AudioFile> file = AudioFile::open(path, &error);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_EQ(file->length(), frames);
    EXPECT_TRUE(canPreview(path));
    // What a preview starts from, and so the length the player reports.
    AudioBuffer first;
    std::unique_ptr<AudioFile> preview = openPreview(path, first, &error);
    ASSERT_TRUE(preview) << error.toStdString();
    EXPECT_GT(first.frameLength, 0);
    EXPECT_EQ(preview->length(), frames);
    EXPECT_DOUBLE_EQ(preview->sampleRate(), double(rate));
    const std::optional<AudioOverview> overview = audioOverview(path);
    ASSERT_TRUE(overview.has_value());
    EXPECT_DOUBLE_EQ(overview->duration, double(frames) / rate);
    EXPECT_EQ(overview->peaks.size(), 280u);
}

struct CutWavCase {
    const char *name;
    qint64 framesPresent;
    int extraBytes;  // a partial frame after them
    qint64 expected; // 0: refused
};

// Float mono WAVs whose data chunk claims two seconds.
const CutWavCase kCutWavs[] = {
    {"HundredBytes", 14, 0, 14},
    {"PartialLastFrame", 1000, 3, 1000},
    {"HeaderOnly", 0, 0, 0},
    {"LessThanOneFrame", 0, 2, 0},
};

class CutWavTest : public AudioInputTest, public ::testing::WithParamInterface<CutWavCase> {};

TEST_P(CutWavTest, LengthFollowsTheBytesPresent)
{
    const CutWavCase c = GetParam();
    QByteArray bytes = WavWriter::floatWav(44100, 1, c.framesPresent, AudioEncoder::tone, {}, 88200);
    bytes += QByteArray(c.extraBytes, '\x11');
    const QString path = write("cut.wav", bytes);
    if (c.expected == 0)
        expectRefusedEverywhere(path);
    else
        expectLengthEverywhere(path, c.expected, 44100);
}

INSTANTIATE_TEST_SUITE_P(ClaimingTwoSeconds, CutWavTest, ::testing::ValuesIn(kCutWavs),
                         [](const ::testing::TestParamInfo<CutWavCase> &info) { return std::string(info.param.name); });

TEST_F(AudioInputTest, CutMp3IsAsLongAsWhatDecodes)
{
    // The Xing frame states the whole file's frame count; the file breaks off half-way.
    AudioEncoder::Spec spec;
    spec.muxer = "mp3";
    spec.encoder = "libmp3lame";
    spec.channels = 2;
    spec.frames = 44100 * 2;
    spec.bitRate = 128000;
    const QString full = dir.filePath("full.mp3");
    ASSERT_EQ(AudioEncoder::write(full, spec), QString());
    QFile source(full);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QString half = write("half.mp3", bytes.left(bytes.size() / 2));
    const qint64 decoded = decodeAll(half);
    EXPECT_GT(decoded, 44100 / 2);
    EXPECT_LT(decoded, 44100 * 3 / 2);
    expectLengthEverywhere(half, decoded, 44100);

    // Nothing but the Xing frame: no audio at all.
    expectRefusedEverywhere(write("xing-only.mp3", bytes.left(400)));
}

TEST_F(AudioInputTest, DataClaimingAZeroTailMakesItSilence)
{
    // A recorder that stopped before fixing its header: the data chunk covers the zeros, which
    // are then silence that belongs to the sound.
    const qint64 zeros = 1 << 20;
    const QByteArray wav = WavWriter::floatWav(44100, 1, 88200, AudioEncoder::tone, {}, 88200 + zeros / 4);
    const QString path = write("unfinished.wav", wav);
    QFile file(path);
    ASSERT_TRUE(file.resize(wav.size() + zeros));
    expectLengthEverywhere(path, 88200 + zeros / 4, 44100);
}

// A two-second recording in a file the recorder made larger beforehand: zeros follow the
// last chunk. Sizes from one stray chunk header to a sparse 2 GiB tail.
struct TailCase {
    const char *name;
    qint64 zeros;
};

const TailCase kTails[] = {
    {"None", 0},          {"OneChunkHeader", 8}, {"OddSize", 4097},
    {"QuarterMegabyte", 256 * 1024}, {"OneMegabyte", 1 << 20}, {"TwoGigabytes", qint64(2) << 30},
};

class ZeroTailTest : public AudioInputTest, public ::testing::WithParamInterface<TailCase> {
protected:
    // `bytes` followed by the tail, made sparse by growing the file.
    QString withTail(const QString &name, const QByteArray &bytes)
    {
        const QString path = write(name, bytes);
        QFile file(path);
        EXPECT_TRUE(file.resize(bytes.size() + GetParam().zeros));
        return path;
    }
};

TEST_P(ZeroTailTest, WavOpensWithItsRealLength)
{
    const QByteArray info = WavWriter::infoChunk({{"INAM", "Take 7"}});
    QByteArray wav = WavWriter::floatWav(44100, 1, 88200, AudioEncoder::tone);
    expectLengthEverywhere(withTail("take.wav", wav), 88200, 44100);
    // Chunks after the sound data are still found.
    wav += info;
    const QString tagged = withTail("tagged.wav", wav);
    expectLengthEverywhere(tagged, 88200, 44100);
    std::unique_ptr<AudioInput> input = AudioInput::open(tagged);
    ASSERT_TRUE(input);
    const AVDictionaryEntry *title = av_dict_get(input->context()->metadata, "title", nullptr, 0);
    ASSERT_TRUE(title);
    EXPECT_STREQ(title->value, "Take 7");
}

TEST_P(ZeroTailTest, AiffOpensWithItsRealLength)
{
    AudioEncoder::Spec spec;
    spec.muxer = "aiff";
    spec.encoder = "pcm_s16be";
    spec.frames = 88200;
    const QString path = dir.filePath("take.aiff");
    ASSERT_EQ(AudioEncoder::write(path, spec), QString());
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() + GetParam().zeros));
    expectLengthEverywhere(path, 88200, 44100);
}

INSTANTIATE_TEST_SUITE_P(Tails, ZeroTailTest, ::testing::ValuesIn(kTails),
                         [](const ::testing::TestParamInfo<TailCase> &info) { return std::string(info.param.name); });

} // namespace
