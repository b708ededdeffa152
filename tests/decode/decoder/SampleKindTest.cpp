/*
 * Each row of the table writes a small audio file, and the shared test body opens it with
 * AudioFile and compares what the decoder reports with the row. Rows carry their own writer, so
 * WAVs from WavWriter and files from an encoder run through the same checks. Writing has to
 * succeed before opening is tried, so a file that could not be made is not mistaken for a decoding
 * fault.
 */
#include "AudioEncoder.h"
#include "AudioFile.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace {

// What the decoder says of the samples a file stores: whether they survive exactly, as how many
// integer bits, and where the channels are meant to sound.
struct KindCase {
    const char *name;
    const char *file;
    std::function<QString(const QString &path)> write;  // empty on success
    bool lossless;
    // 0 where no integer depth applies: Float32 is lossless and still has 0, as do the lossy
    // codecs.
    int integerBits;
    // Speaker bits in WAVE order: 0x3 is front left and right, 0x4 front centre (mono), 0 no
    // stated positions.
    quint32 channelMask;
};

QString wav(const QString &path, WavWriter::Encoding encoding, int channels)
{
    // The writer's bool becomes text here to fit the rule that an empty string means success.
    return WavWriter::write(path, {44100, channels, encoding}, 1000, AudioEncoder::tone) ? QString()
                                                                                         : QStringLiteral("cannot write");
}

QString encoded(const QString &path, const char *muxer, const char *encoder, const char *format, int channels = 2)
{
    AudioEncoder::Spec spec;
    spec.muxer = muxer;
    spec.encoder = encoder;
    spec.sampleFormat = format;
    spec.channels = channels;
    return AudioEncoder::write(path, spec, AudioEncoder::tone);
}

// Flac24 feeds the encoder s32 samples but expects 24: the bits reported are those the file
// stores, not the width of the sample type.
const KindCase kKinds[] = {
    {"Pcm16", "a.wav", [](const QString &p) { return wav(p, WavWriter::Encoding::Int16, 2); }, true, 16, 0x3},
    {"Pcm24", "b.wav", [](const QString &p) { return wav(p, WavWriter::Encoding::Int24, 1); }, true, 24, 0x4},
    {"Float32", "c.wav", [](const QString &p) { return wav(p, WavWriter::Encoding::Float32, 2); }, true, 0, 0x3},
    {"Pcm8", "d.wav", [](const QString &p) { return encoded(p, "wav", "pcm_u8", ""); }, true, 8, 0x3},
    {"Flac16", "e.flac", [](const QString &p) { return encoded(p, "flac", "flac", "s16"); }, true, 16, 0x3},
    {"Flac24", "f.flac", [](const QString &p) { return encoded(p, "flac", "flac", "s32"); }, true, 24, 0x3},
    {"Alac16", "g.m4a", [](const QString &p) { return encoded(p, "ipod", "alac", "s16p"); }, true, 16, 0x3},
    {"Mp3", "h.mp3", [](const QString &p) { return encoded(p, "mp3", "libmp3lame", ""); }, false, 0, 0x3},
    {"Vorbis", "i.ogg", [](const QString &p) { return encoded(p, "ogg", "libvorbis", ""); }, false, 0, 0x3},
    // Plain PCM WAV names no positions past two channels.
    {"SixChannelWav", "j.wav", [](const QString &p) { return wav(p, WavWriter::Encoding::Int16, 6); }, true, 16, 0},
};

class SampleKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(SampleKindTest, DecoderTellsHowSamplesAreKept)
{
    const KindCase c = GetParam();
    // Declared before the AudioFile, so it is destroyed after it and the directory outlives the
    // open file.
    QTemporaryDir dir;
    const QString path = dir.filePath(c.file);
    ASSERT_EQ(c.write(path), QString());
    QString error;
    std::unique_ptr<AudioFile> file = AudioFile::open(path, &error);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_EQ(file->lossless(), c.lossless);
    EXPECT_EQ(file->integerBits(), c.integerBits);
    EXPECT_EQ(file->channelMask(), c.channelMask);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SampleKindTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

} // namespace
