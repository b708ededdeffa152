/*
 * Writes files whose samples are a known ramp and reads them back through AudioFile, checking
 * frame counts, sample values, seek targets and cancellation. AudioEncoder makes the files in real
 * containers and codecs, while WavWriter lays out float WAVs directly; both take ramp as their
 * sample source, so expected values are recomputed from a frame number instead of stored. The
 * tests share one reading protocol: a read that returns true with a frameLength of 0 marks the
 * end, and false marks a failure.
 */
#include "AudioFile.h"
#include "AudioEncoder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// A ramp that names its own frame, so any sample shows where it came from.
float ramp(int channel, qint64 frame)
{
    // The value repeats every 20000 frames, so it names a frame only within one period: frame
    // 45000 gives 5000 / 20000 = 0.25, the same as frame 5000. The second channel is the negative
    // of the first, so swapped channels show up everywhere except where the ramp is 0.
    return float(frame % 20000) / 20000.0f * (channel == 0 ? 1.0f : -1.0f);
}

// Drains the file from its current position to the end and keeps a single channel, so the file has
// no frames left for its caller.
std::vector<float> readAll(AudioFile &file, int channel)
{
    std::vector<float> out;
    AudioBuffer buffer(file.channelCount(), AudioFile::kBlockFrames);
    for (;;) {
        EXPECT_TRUE(file.read(buffer));
        if (buffer.frameLength == 0)
            break;
        EXPECT_LE(buffer.frameLength, AudioFile::kBlockFrames);
        // Copies frameLength samples, not the whole vector, because the last block can be shorter
        // than the buffer and what lies beyond it is not part of the sound.
        out.insert(out.end(), buffer.channels[size_t(channel)].begin(),
                   buffer.channels[size_t(channel)].begin() + buffer.frameLength);
    }
    return out;
}

struct LengthCase {
    // Becomes the test's name suffix, so it must be unique in its table and hold only letters,
    // digits or underscores.
    const char *name;
    const char *extension;
    const char *muxer;
    const char *encoder;
    int rate;
    qint64 frames;
};

// Lossless containers state their length exactly, odd counts included.
const LengthCase kLengths[] = {
    {"Wav16", "wav", "wav", "pcm_s16le", 44100, 12345},
    {"Wav24At96k", "wav", "wav", "pcm_s24le", 96000, 100001},
    {"Flac", "flac", "flac", "flac", 44100, 12345},
    {"FlacAt48k", "flac", "flac", "flac", 48000, 48000 * 3 + 7},
    {"Aiff", "aiff", "aiff", "pcm_s16be", 22050, 999},
    {"SingleFrame", "wav", "wav", "pcm_s16le", 44100, 1},
};

class AudioFileLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(AudioFileLengthTest, LengthIsExactAndReadsMatchIt)
{
    const LengthCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.") + c.extension);
    AudioEncoder::Spec spec;
    spec.muxer = c.muxer;
    spec.encoder = c.encoder;
    spec.rate = c.rate;
    spec.channels = 2;
    spec.frames = c.frames;
    // The writer reports failure as text, so comparing with an empty string also prints the reason
    // when encoding fails.
    ASSERT_EQ(AudioEncoder::write(path, spec, ramp), QString());
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->length(), c.frames);
    EXPECT_EQ(file->sampleRate(), c.rate);
    EXPECT_EQ(file->channelCount(), 2);
    const std::vector<float> left = readAll(*file, 0);
    // Stops the test on a wrong count, which also keeps back() below from running on an empty
    // vector.
    ASSERT_EQ(qint64(left.size()), c.frames);
    // For 12345 frames the last sample should be near 12344 / 20000 = 0.6172. The tolerance covers
    // 20 ramp steps, so the exact count is pinned by the check above and this one shows that the
    // end holds real data.
    EXPECT_NEAR(left.back(), ramp(0, c.frames - 1), 1e-3);
    // At the end reads keep returning nothing.
    AudioBuffer buffer(2, 16);
    EXPECT_TRUE(file->read(buffer));
    EXPECT_EQ(buffer.frameLength, 0);
}

INSTANTIATE_TEST_SUITE_P(Lossless, AudioFileLengthTest, ::testing::ValuesIn(kLengths),
                         [](const ::testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

TEST(AudioFileTest, FloatSamplesArriveUnchangedAndPlanar)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("exact.wav");
    ASSERT_TRUE(WavWriter::writeBytes(path, WavWriter::floatWav(44100, 2, 20000, ramp)));
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    ASSERT_TRUE(file);
    AudioBuffer buffer(2, AudioFile::kBlockFrames);
    qint64 at = 0;
    for (;;) {
        ASSERT_TRUE(file->read(buffer));
        if (buffer.frameLength == 0)
            break;
        for (qint64 i = 0; i < buffer.frameLength; ++i) {
            // Exact equality is right here because the WAV already stores floats and nothing is
            // quantized. The assertion ends the test at the first mismatch instead of reporting
            // thousands of them.
            ASSERT_EQ(buffer.channels[0][size_t(i)], ramp(0, at + i));
            ASSERT_EQ(buffer.channels[1][size_t(i)], ramp(1, at + i));
        }
        // Carries the file-wide frame number across blocks, since i restarts at 0 in each one.
        at += buffer.frameLength;
    }
    EXPECT_EQ(at, 20000);
}

TEST(AudioFileTest, WrongBufferIsAnErrorNotACrash)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stereo.wav");
    ASSERT_TRUE(WavWriter::writeBytes(path, WavWriter::floatWav(44100, 2, 100, ramp)));
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    ASSERT_TRUE(file);
    AudioBuffer mono(1, 64);
    // A channel count that differs from the file's must give false, which callers can tell apart
    // from the end of the file, where read gives true.
    EXPECT_FALSE(file->read(mono));
}

struct SeekCase {
    const char *name;
    const char *extension;
    const char *muxer;
    const char *encoder;
};

const SeekCase kSeeks[] = {
    {"Wav", "wav", "wav", "pcm_s16le"},
    {"Flac", "flac", "flac", "flac"},
    {"Aiff", "aiff", "aiff", "pcm_s24be"},
    {"Caf", "caf", "caf", "pcm_s16le"},
};

// A stereo ramp of `frames` frames at 44.1 kHz in the case's container and codec, at `path`.
QString writeRamp(const QString &path, const SeekCase &c, qint64 frames)
{
    // The rate is not set here, so the files take the Spec default.
    AudioEncoder::Spec spec;
    spec.muxer = c.muxer;
    spec.encoder = c.encoder;
    spec.channels = 2;
    spec.frames = frames;
    return AudioEncoder::write(path, spec, ramp);
}

class AudioFileSeekTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(AudioFileSeekTest, SeekLandsOnTheFrameAsked)
{
    const SeekCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("seek.") + c.extension);
    ASSERT_EQ(writeRamp(path, c, 60000), QString());
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    ASSERT_TRUE(file);
    AudioBuffer buffer(2, 8);
    // The order mixes jumps forwards and backwards, so a seek cannot pass by merely decoding
    // onwards. 4096 * 7 + 3 is 28675, just past a multiple of 4096, and 59999 is the last frame,
    // where fewer frames remain than the buffer holds.
    for (qint64 target : {qint64(12345), qint64(4096 * 7 + 3), qint64(0), qint64(59999), qint64(1)}) {
        ASSERT_TRUE(file->seek(target));
        EXPECT_EQ(file->position(), target);
        ASSERT_TRUE(file->read(buffer));
        ASSERT_GT(buffer.frameLength, 0) << target;
        // 16-bit samples: within one step of the written ramp.
        EXPECT_NEAR(buffer.channels[0][0], ramp(0, target), 1.0 / 16000) << target;
        // The tolerance is 0.0000625 and one ramp step is 0.00005, so landing two frames away,
        // 0.0001 off, fails.
        EXPECT_NEAR(buffer.channels[1][0], ramp(1, target), 1.0 / 16000) << target;
    }
    // One past the last frame is a valid target: the seek succeeds and the next read reports the
    // end.
    ASSERT_TRUE(file->seek(60000));
    ASSERT_TRUE(file->read(buffer));
    EXPECT_EQ(buffer.frameLength, 0);
}

// A decode nobody waits for any more: reads end soon after the cancel flag is raised, and a
// length that still has to be counted is not counted.
class AudioFileCancelTest : public ::testing::TestWithParam<SeekCase> {};

TEST_P(AudioFileCancelTest, ReadsEndSoonAfterTheCancelFlagIsRaised)
{
    const SeekCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.") + c.extension);
    ASSERT_EQ(writeRamp(path, c, 30 * 44100), QString());
    // Declared before the file that is given its address, so it is destroyed after it.
    std::atomic<bool> cancel{false};
    std::unique_ptr<AudioFile> file = AudioFile::open(path, nullptr, AudioFile::Length::Counted, &cancel);
    ASSERT_TRUE(file);
    AudioBuffer buffer(2, AudioFile::kBlockFrames);
    ASSERT_TRUE(file->read(buffer));
    // A full block before the flag goes up proves that decoding worked, so the zero count below is
    // due to the cancel.
    ASSERT_EQ(buffer.frameLength, AudioFile::kBlockFrames);

    cancel.store(true);
    // Not one block more, though the input has more of the file read ahead and decodable.
    qint64 after = 0;
    // Accepts either way of stopping, a failed read or an empty one.
    while (file->read(buffer) && buffer.frameLength > 0)
        after += buffer.frameLength;
    EXPECT_EQ(after, 0);

    // Opened with the flag already raised: no frames, whether the length is stated or counted.
    std::unique_ptr<AudioFile> late = AudioFile::open(path, nullptr, AudioFile::Length::Counted, &cancel);
    // Passes if the open gives null, if the read fails or if it yields no frames.
    EXPECT_FALSE(late && late->read(buffer) && buffer.frameLength > 0);
}

// Mp3 can join here, though it is not in kSeeks, because this test counts frames and never
// compares sample values.
INSTANTIATE_TEST_SUITE_P(Containers, AudioFileCancelTest,
                         ::testing::Values(SeekCase{"Wav", "wav", "wav", "pcm_s16le"},
                                           SeekCase{"Flac", "flac", "flac", "flac"},
                                           SeekCase{"Mp3", "mp3", "mp3", "libmp3lame"}),
                         [](const ::testing::TestParamInfo<SeekCase> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Containers, AudioFileSeekTest, ::testing::ValuesIn(kSeeks),
                         [](const ::testing::TestParamInfo<SeekCase> &info) { return std::string(info.param.name); });

} // namespace
