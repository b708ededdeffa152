/*
 * Checks that the length AudioFile reports by default matches what the stream really decodes to,
 * for the formats in kLengths. A first pass opened with Length::Stated counts the frames as the
 * reference; a second, default open must then report, deliver and draw a length consistent with
 * it.
 */
#include "AudioFile.h"
#include "AudioOverview.h"
#include "LengthCases.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

namespace {

// Every frame a decode of the whole stream yields, with no length to stop it.
qint64 decodedFrames(const QString &path)
{
    QString error;
    std::unique_ptr<AudioFile> file = AudioFile::open(path, &error, AudioFile::Length::Stated);
    EXPECT_TRUE(file) << error.toStdString();
    // The helper returns a value, so it cannot use a fatal assertion; -1 stands for a file that
    // did not open.
    if (!file)
        return -1;
    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    qint64 total = 0;
    while (file->read(buffer) && buffer.frameLength > 0)
        total += buffer.frameLength;
    return total;
}

class AudioLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(AudioLengthTest, LengthIsWhatDecodes)
{
    const LengthCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sound.") + c.extension);
    AudioEncoder::Spec spec;
    ASSERT_EQ(writeLengthCase(c, path, spec), QString());

    const qint64 decoded = decodedFrames(path);
    // The decode is real: the frames written, give or take the codec's priming and padding.
    ASSERT_NEAR(double(decoded), double(spec.frames), 2500.0);

    QString error;
    std::unique_ptr<AudioFile> file = AudioFile::open(path, &error);
    ASSERT_TRUE(file) << error.toStdString();
    ASSERT_EQ(file->sampleRate(), c.rate);
    const qint64 length = file->length();
    // The length may fall short of the full decode by the case's slack but must not promise frames
    // that do not exist.
    EXPECT_LE(length, decoded);
    EXPECT_GE(length, decoded - c.slack);
    // For these cases the stated length must be off by more than a tenth, over 8820 frames for a
    // decode of 88200, which proves that the default open did not just repeat it.
    if (c.estimateMisses) {
        std::unique_ptr<AudioFile> stated = AudioFile::open(path, &error, AudioFile::Length::Stated);
        ASSERT_TRUE(stated);
        EXPECT_GT(std::abs(stated->length() - decoded), decoded / 10) << stated->length();
    }

    // Reading delivers exactly that many frames, and the waveform spans them.
    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    qint64 read = 0;
    while (file->read(buffer) && buffer.frameLength > 0)
        read += buffer.frameLength;
    // Equality holds even where the full decode ran longer, so reads must stop at the reported
    // length.
    EXPECT_EQ(read, length);
    const std::optional<AudioOverview> overview = audioOverview(path);
    ASSERT_TRUE(overview.has_value());
    EXPECT_DOUBLE_EQ(overview->duration, double(length) / c.rate);
    EXPECT_EQ(overview->peaks.size(), 280u);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioLengthTest, ::testing::ValuesIn(kLengths),
                         [](const ::testing::TestParamInfo<LengthCase> &info) { return std::string(info.param.name); });

} // namespace
