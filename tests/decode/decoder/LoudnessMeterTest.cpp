#include "AudioBuffer.h"
#include "LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

namespace {

using Signal = std::function<double(int channel, qint64 frame)>;

// Feeds `frames` frames of `signal` to `meter` in pieces of `piece` frames.
void feed(LoudnessMeter &meter, int channels, qint64 frames, const Signal &signal, qint64 piece = 8192)
{
    AudioBuffer buffer(channels, piece);
    for (qint64 start = 0; start < frames; start += piece) {
        buffer.frameLength = std::min(piece, frames - start);
        for (int c = 0; c < channels; ++c) {
            for (qint64 i = 0; i < buffer.frameLength; ++i)
                buffer.channels[size_t(c)][size_t(i)] = float(signal(c, start + i));
        }
        meter.add(buffer);
    }
}

// A sine of `hz` whose peak is `peakDb` dBFS.
Signal sine(double hz, double peakDb, int rate)
{
    const double amplitude = std::pow(10.0, peakDb / 20.0);
    return [=](int, qint64 frame) { return amplitude * std::sin(2 * M_PI * hz * double(frame) / rate); };
}

std::optional<double> measure(int rate, int channels, qint64 frames, const Signal &signal, qint64 piece = 8192)
{
    LoudnessMeter meter(rate, channels);
    feed(meter, channels, frames, signal, piece);
    return meter.integratedLoudness();
}

// Magnitude of a stage's response at `hz`, in dB.
double responseDb(const LoudnessMeter::Biquad &stage, double hz, double rate)
{
    const std::complex<double> z = std::polar(1.0, -2 * M_PI * hz / rate);
    const std::complex<double> h = (stage.b0 + stage.b1 * z + stage.b2 * z * z) / (1.0 + stage.a1 * z + stage.a2 * z * z);
    return 20 * std::log10(std::abs(h));
}

TEST(LoudnessMeterTest, KWeightingAt48kHzIsTheRecommendationsTable)
{
    const LoudnessMeter::Biquad shelf = LoudnessMeter::shelfStage(48000);
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-10);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-10);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-10);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-10);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-10);
    const LoudnessMeter::Biquad pass = LoudnessMeter::highPassStage(48000);
    EXPECT_EQ(pass.b0, 1.0);
    EXPECT_EQ(pass.b1, -2.0);
    EXPECT_EQ(pass.b2, 1.0);
    EXPECT_NEAR(pass.a1, -1.99004745483398, 1e-10);
    EXPECT_NEAR(pass.a2, 0.99007225036621, 1e-10);
}

TEST(LoudnessMeterTest, KWeightingIsRecomputedForOtherRates)
{
    // Taking the 48 kHz coefficients at another rate would move both corners; recomputed, the
    // curve stays where it was in the audible band.
    for (const double rate : {22050.0, 44100.0, 96000.0, 192000.0}) {
        for (const double hz : {20.0, 40.0, 100.0, 1000.0, 1681.0, 4000.0, 8000.0}) {
            const double wanted = responseDb(LoudnessMeter::shelfStage(48000), hz, 48000)
                + responseDb(LoudnessMeter::highPassStage(48000), hz, 48000);
            const double got = responseDb(LoudnessMeter::shelfStage(rate), hz, rate)
                + responseDb(LoudnessMeter::highPassStage(rate), hz, rate);
            // The bilinear transform warps frequencies towards each rate's Nyquist a little.
            const double tolerance = hz <= 100 ? 0.005 : hz <= 1000 ? 0.03 : rate < 30000 ? 0.3 : 0.05;
            EXPECT_NEAR(got, wanted, tolerance) << rate << " Hz rate, " << hz << " Hz";
        }
    }
}

struct SineCase {
    const char *name;
    int rate;
    int channels;
    double seconds;
    double expected;
    double tolerance = 0.1;
};

const SineCase kSines[] = {
    // A 1 kHz sine peaking at -20 dBFS reads -23 LUFS in one channel; two identical channels
    // add their powers, 3 dB more.
    {"Mono48k", 48000, 1, 5.0, -23.0},
    {"Stereo48k", 48000, 2, 5.0, -20.0},
    {"Mono44k1", 44100, 1, 5.0, -23.0},
    {"Stereo44k1", 44100, 2, 5.0, -20.0},
    {"Stereo96k", 96000, 2, 3.0, -20.0},
    // 100 ms is 1102.5 frames here. So close to Nyquist the shelf's curve is squeezed and
    // 1 kHz reads about 0.1 dB low.
    {"Mono11025", 11025, 1, 5.0, -23.1, 0.05},
    {"ThreeChannels", 48000, 3, 5.0, -23.0 + 10 * std::log10(3.0)},
    // Shorter than one 400 ms block: measured as one block of its own length.
    {"ShortMono", 48000, 1, 0.2, -23.0},
};

class SineLoudnessTest : public ::testing::TestWithParam<SineCase> {};

TEST_P(SineLoudnessTest, KnownLevelReadsItsLoudness)
{
    const SineCase c = GetParam();
    const std::optional<double> loudness =
        measure(c.rate, c.channels, qint64(c.seconds * c.rate), sine(1000, -20, c.rate));
    ASSERT_TRUE(loudness.has_value());
    EXPECT_NEAR(*loudness, c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Sines, SineLoudnessTest, ::testing::ValuesIn(kSines),
                         [](const ::testing::TestParamInfo<SineCase> &info) { return std::string(info.param.name); });

TEST(LoudnessMeterTest, PiecesOfAnySizeMeasureAlike)
{
    const Signal signal = [](int c, qint64 f) {
        return (c ? 0.3 : 0.2) * std::sin(0.05 * double(f)) * std::sin(0.0001 * double(f));
    };
    const std::optional<double> whole = measure(44100, 2, 200000, signal, 200000);
    ASSERT_TRUE(whole.has_value());
    for (const qint64 piece : {qint64(1), qint64(7), qint64(4410), qint64(8192)}) {
        const std::optional<double> pieces = measure(44100, 2, 200000, signal, piece);
        ASSERT_TRUE(pieces.has_value()) << piece;
        EXPECT_NEAR(*pieces, *whole, 1e-9) << piece;
    }
}

TEST(LoudnessMeterTest, AbsoluteGateLeavesSilenceOut)
{
    // Ten seconds of tone, then twenty of silence: without the gate the silence would pull the
    // reading down by almost 5 LU.
    const int rate = 48000;
    const Signal tone = sine(1000, -20, rate);
    const std::optional<double> loudness =
        measure(rate, 1, 30 * rate, [&](int c, qint64 f) { return f < 10 * rate ? tone(c, f) : 0.0; });
    ASSERT_TRUE(loudness.has_value());
    EXPECT_NEAR(*loudness, -23.0, 0.1);

    // Silence before the tone, too.
    const std::optional<double> late =
        measure(rate, 1, 30 * rate, [&](int c, qint64 f) { return f >= 20 * rate ? tone(c, f) : 0.0; });
    ASSERT_TRUE(late.has_value());
    EXPECT_NEAR(*late, -23.0, 0.1);
}

TEST(LoudnessMeterTest, RelativeGateLeavesQuietPassagesOut)
{
    // A passage 20 dB below the rest is above the absolute gate but below the relative one.
    const int rate = 48000;
    const Signal loud = sine(1000, -20, rate);
    const Signal quiet = sine(1000, -40, rate);
    const std::optional<double> loudness =
        measure(rate, 1, 20 * rate, [&](int c, qint64 f) { return f < 10 * rate ? loud(c, f) : quiet(c, f); });
    ASSERT_TRUE(loudness.has_value());
    EXPECT_NEAR(*loudness, -23.0, 0.1);

    // Only 5 dB quieter: both passages count.
    const Signal less = sine(1000, -25, rate);
    const std::optional<double> both =
        measure(rate, 1, 20 * rate, [&](int c, qint64 f) { return f < 10 * rate ? loud(c, f) : less(c, f); });
    ASSERT_TRUE(both.has_value());
    EXPECT_NEAR(*both, -23.0 + 10 * std::log10((1 + std::pow(10, -0.5)) / 2), 0.1);
}

TEST(LoudnessMeterTest, SilenceAndNearSilenceHaveNoLoudness)
{
    EXPECT_FALSE(measure(48000, 2, 48000, [](int, qint64) { return 0.0; }).has_value());
    // -80 dBFS peak: -83 LUFS, under the absolute gate everywhere.
    EXPECT_FALSE(measure(48000, 1, 96000, sine(1000, -80, 48000)).has_value());
    // Nothing fed at all.
    EXPECT_FALSE(LoudnessMeter(48000, 2).integratedLoudness().has_value());
}

TEST(LoudnessMeterTest, ChannelWeights)
{
    EXPECT_EQ(LoudnessMeter::channelWeights(1), std::vector<double>({1.0}));
    EXPECT_EQ(LoudnessMeter::channelWeights(2), std::vector<double>({1.0, 1.0}));
    EXPECT_EQ(LoudnessMeter::channelWeights(5), std::vector<double>({1.0, 1.0, 1.0, 1.41, 1.41}));
    EXPECT_EQ(LoudnessMeter::channelWeights(6), std::vector<double>({1.0, 1.0, 1.0, 0.0, 1.41, 1.41}));

    // 5.1: the LFE is not heard, a surround counts 1.41 times (+1.5 dB).
    const int rate = 48000;
    const Signal tone = sine(1000, -20, rate);
    EXPECT_FALSE(measure(rate, 6, 2 * rate, [&](int c, qint64 f) { return c == 3 ? tone(c, f) : 0.0; }).has_value());
    const std::optional<double> surround =
        measure(rate, 6, 2 * rate, [&](int c, qint64 f) { return c == 4 ? tone(c, f) : 0.0; });
    ASSERT_TRUE(surround.has_value());
    EXPECT_NEAR(*surround, -23.0 + 10 * std::log10(1.41), 0.1);
}

TEST(LoudnessMeterTest, WrongChannelCountIsIgnored)
{
    LoudnessMeter meter(48000, 2);
    feed(meter, 1, 48000, sine(1000, -20, 48000));
    EXPECT_FALSE(meter.integratedLoudness().has_value());
}

} // namespace
