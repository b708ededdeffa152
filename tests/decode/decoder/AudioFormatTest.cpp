/*
 * Encodes a short tone for each row of a table of extensions, muxers and encoders, then checks
 * that the decoder, the preview check and the waveform overview all accept the file and agree on
 * its length. One decode loop gathers the frame count, peak and mean level, which together tell
 * the tone from silence or noise. Each row's slack sets how far lengths may stray, so lossless and
 * lossy formats go through the same checks.
 */
#include "AudioFile.h"
#include "AudioOverview.h"
#include "AudioPreview.h"
#include "AudioEncoder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

namespace {

struct FormatCase {
    const char *extension;
    const char *muxer;
    const char *encoder;
    int rate;
    int channels;
    // Lossy codecs add priming and pad to whole codec frames; lossless ones must be exact.
    qint64 slack;
};

constexpr qint64 kExact = 0;
// About 93 ms at 44.1 kHz.
constexpr qint64 kLossy = 4096;

// Every accepted extension, each holding a format FFmpeg reads (lossless and lossy alike).
const FormatCase kFormats[] = {
    {"wav", "wav", "pcm_s16le", 44100, 2, kExact},
    {"wave", "wav", "pcm_s24le", 44100, 1, kExact},
    {"bwf", "wav", "pcm_f32le", 48000, 2, kExact},
    {"aif", "aiff", "pcm_s16be", 44100, 1, kExact},
    {"aiff", "aiff", "pcm_s24be", 44100, 2, kExact},
    {"aifc", "aiff", "pcm_f32be", 44100, 1, kExact},
    {"mp3", "mp3", "libmp3lame", 44100, 2, kLossy},
    {"m4a", "ipod", "aac", 44100, 2, kLossy},
    {"mp4a", "mp4", "aac", 44100, 1, kLossy},
    {"m4b", "ipod", "alac", 44100, 2, kExact},
    {"m4r", "ipod", "aac", 44100, 1, kLossy},
    {"aac", "adts", "aac", 44100, 2, kLossy},
    {"flac", "flac", "flac", 44100, 2, kExact},
    {"caf", "caf", "alac", 44100, 1, kExact},
    {"ogg", "ogg", "libvorbis", 44100, 2, kLossy},
    {"opus", "opus", "libopus", 48000, 2, kLossy},
    {"wma", "asf", "wmav2", 44100, 2, kLossy},
    {"au", "au", "pcm_s16be", 44100, 1, kExact},
    {"snd", "au", "pcm_mulaw", 8000, 1, kExact},
};

class AudioFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AudioFormatTest, DecodesTheToneItHolds)
{
    const FormatCase format = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tone.") + format.extension);
    // The frame count below uses integer division: 44100 / 8192 is 5, giving 20480 frames or about
    // 0.46 s, while 8000 / 8192 is 0 and is raised to one block of 4096.
    AudioEncoder::Spec spec;
    spec.muxer = format.muxer;
    spec.encoder = format.encoder;
    spec.rate = format.rate;
    spec.channels = format.channels;
    // A whole number of 4096-frame codec blocks, so lossless formats need no padding.
    spec.frames = 4096 * std::max(1, format.rate / 8192);
    if (spec.encoder == "aac")
        spec.bitRate = 128000;
    const QString written = AudioEncoder::write(path, spec);
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();

    QString error;
    std::unique_ptr<AudioFile> file = AudioFile::open(path, &error);
    ASSERT_TRUE(file) << "did not open: " << error.toStdString();
    EXPECT_EQ(file->sampleRate(), format.rate);
    EXPECT_EQ(file->channelCount(), format.channels);
    // With a slack of 0 this demands equality.
    EXPECT_NEAR(double(file->length()), double(spec.frames), double(format.slack));

    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    qint64 total = 0;
    double sumAbs = 0;
    float peak = 0;
    for (;;) {
        ASSERT_TRUE(file->read(buffer, &error)) << error.toStdString();
        if (buffer.frameLength == 0)
            break;
        ASSERT_LE(buffer.frameLength, AudioFile::kBlockFrames);
        for (const auto &channel : buffer.channels) {
            for (qint64 i = 0; i < buffer.frameLength; ++i) {
                peak = std::max(peak, std::fabs(channel[size_t(i)]));
                sumAbs += std::fabs(channel[size_t(i)]);
            }
        }
        total += buffer.frameLength;
    }
    // The decoded audio is the half-scale sine that was written, not silence or noise.
    EXPECT_NEAR(double(total), double(spec.frames), double(format.slack));
    // Holds for lossy formats too: the length may differ from what was written, but reads must not
    // deliver more than it reports.
    EXPECT_LE(total, file->length());
    // The wide band around 0.5 leaves room for the ripple a lossy codec adds to the peak.
    EXPECT_GT(peak, 0.4f);
    EXPECT_LT(peak, 0.8f);
    // Samples of all channels went into the sum, hence the division by frames times channels. The
    // lower bound of 1 avoids dividing by zero when nothing was decoded.
    const double meanAbs = sumAbs / double(std::max<qint64>(total, 1) * format.channels);
    // The mean of a rectified sine is 2 / pi of its peak, so half scale gives about 0.318. Silence
    // would give 0.
    EXPECT_NEAR(meanAbs, 0.5 * 2 / M_PI, 0.05);

    EXPECT_TRUE(canPreview(path));
    const std::optional<AudioOverview> overview = audioOverview(path);
    ASSERT_TRUE(overview.has_value());
    EXPECT_EQ(overview->peaks.size(), 280u);
    // The same slack, turned from frames into seconds.
    EXPECT_NEAR(overview->duration, double(spec.frames) / format.rate, double(format.slack) / format.rate);
}

INSTANTIATE_TEST_SUITE_P(EveryAcceptedExtension, AudioFormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase> &info) {
                             // The extension is the test name, so a second row with the same
                             // extension would clash.
                             return std::string(info.param.extension);
                         });

} // namespace
