/*
 * Checks WAV writing by reading files back through AudioFile and comparing the samples with the
 * function that produced them. The round-trip cases hand sweep to the writer and call it again as
 * the reference, so no expected audio is stored. The clipping cases write values at three times
 * full scale in the two integer encodings. The last test stays in memory and compares a file
 * joined from a header and two sample blocks with one built in a single call.
 */
#include "AudioFile.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

namespace {

// Different on every channel and frame, within -0.9…0.9.
float sweep(int channel, qint64 frame)
{
    // The added channel term shifts the phase, so channels differ from frame 0 on: channel 0
    // starts at 0, channel 1 at 0.9 * sin(1), about 0.757.
    return 0.9f * float(std::sin(0.013 * double(frame) * (channel + 1) + channel));
}

std::vector<std::vector<float>> decodeAll(AudioFile &file)
{
    std::vector<std::vector<float>> out(size_t(file.channelCount()));
    AudioBuffer buffer(file.channelCount(), AudioFile::kBlockFrames);
    for (;;) {
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void. A block of zero frames marks the end of the sound.
        EXPECT_TRUE(file.read(buffer));
        if (buffer.frameLength == 0)
            break;
        // Only the first frameLength samples of a channel belong to this block; the last block may
        // fill just part of the buffer.
        for (size_t c = 0; c < out.size(); ++c)
            out[c].insert(out[c].end(), buffer.channels[c].begin(), buffer.channels[c].begin() + buffer.frameLength);
    }
    return out;
}

struct WavCase {
    const char *name;
    WavWriter::Format format;
    qint64 frames;
    // How far a decoded sample may be from the written value: the encoding's quantisation.
    float tolerance;
};

// One Int16 step is 1/32768, about 3.1e-5, so 1e-4 allows roughly three steps; for Int24 the step
// is about 1.2e-7 and 1e-6 allows eight. Float32 must come back exactly.
const WavCase kWavs[] = {
    {"Int16Mono8k", {8000, 1, WavWriter::Encoding::Int16}, 800, 1e-4f},
    {"Int16Stereo48k", {48000, 2, WavWriter::Encoding::Int16}, 48001, 1e-4f},
    {"Int24Stereo48k", {48000, 2, WavWriter::Encoding::Int24}, 9999, 1e-6f},
    {"Int24SixChannels", {96000, 6, WavWriter::Encoding::Int24}, 1000, 1e-6f},
    {"Float32Stereo", {44100, 2, WavWriter::Encoding::Float32}, 4097, 0.0f},
    {"Int16NoFrames", {22050, 1, WavWriter::Encoding::Int16}, 0, 0.0f},
};

class WavWriterRoundTrip : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavWriterRoundTrip, DecodesToTheWrittenSamples)
{
    const WavCase c = GetParam();
    // Declared before the AudioFile, so the decoder is destroyed first and the folder is removed
    // after it.
    QTemporaryDir dir;
    // The folder "deeper" does not exist yet, so this also requires the writer to create it.
    const QString path = dir.filePath(QStringLiteral("deeper/file.wav"));
    ASSERT_TRUE(WavWriter::write(path, c.format, c.frames, sweep));
    QString error;
    std::unique_ptr<AudioFile> file = AudioFile::open(path, &error);
    if (c.frames == 0) {
        // An empty data chunk is no sound; the decoder turns it away.
        EXPECT_FALSE(file);
        return;
    }
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_EQ(file->length(), c.frames);
    EXPECT_EQ(file->sampleRate(), c.format.rate);
    // Fatal on a mismatch, since the loop below indexes the decoded channels by the expected
    // count.
    ASSERT_EQ(file->channelCount(), c.format.channels);
    const std::vector<std::vector<float>> decoded = decodeAll(*file);
    for (int channel = 0; channel < c.format.channels; ++channel) {
        const std::vector<float> &samples = decoded[size_t(channel)];
        ASSERT_EQ(qint64(samples.size()), c.frames);
        for (qint64 f = 0; f < c.frames; ++f)
            ASSERT_NEAR(samples[size_t(f)], sweep(channel, f), c.tolerance) << "channel " << channel << " frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, WavWriterRoundTrip, ::testing::ValuesIn(kWavs),
                         [](const ::testing::TestParamInfo<WavCase> &info) { return std::string(info.param.name); });

class WavWriterClipping : public ::testing::TestWithParam<WavWriter::Encoding> {};

// Integer samples beyond full scale are clipped, never wrapped round to the other sign.
TEST_P(WavWriterClipping, ValuesBeyondFullScaleClip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loud.wav"));
    ASSERT_TRUE(WavWriter::write(path, {44100, 1, GetParam()}, 100,
                                 [](int, qint64 frame) { return frame % 2 ? -3.0f : 3.0f; }));
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    ASSERT_TRUE(file);
    const std::vector<float> samples = decodeAll(*file)[0];
    ASSERT_EQ(samples.size(), 100u);
    // The largest positive Int16 value decodes to about 0.99997 when scaled by 32768, which is why
    // the peak is compared with a tolerance and not exactly.
    for (size_t f = 0; f < samples.size(); ++f)
        ASSERT_NEAR(samples[f], f % 2 ? -1.0f : 1.0f, 1e-4f) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Integers, WavWriterClipping,
                         ::testing::Values(WavWriter::Encoding::Int16, WavWriter::Encoding::Int24),
                         [](const ::testing::TestParamInfo<WavWriter::Encoding> &info) {
                             return info.param == WavWriter::Encoding::Int16 ? std::string("Int16") : std::string("Int24");
                         });

// A file made a block at a time (the benchmarks' long files) is the file made at once.
TEST(WavWriterTest, HeaderAndBlocksMakeTheWholeFile)
{
    const WavWriter::Format format{48000, 2, WavWriter::Encoding::Int24};
    // The second block starts at frame 333, where the first ended, and 333 + 667 gives the 1000
    // frames announced in the header.
    const QByteArray blocks = WavWriter::header(format, 1000) + WavWriter::samples(format, 0, 333, sweep)
        + WavWriter::samples(format, 333, 667, sweep);
    EXPECT_EQ(blocks, WavWriter::bytes(format, 1000, sweep));
    // 44 header bytes, then 1000 frames of 2 channels at 3 bytes each: 6044 in total.
    EXPECT_EQ(blocks.size(), 44 + 1000 * 2 * 3);
}

} // namespace
