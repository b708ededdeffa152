#include "AudioBuffer.h"
#include "TruePeakMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

using Signal = std::function<float(int channel, qint64 frame)>;

TruePeakMeter measure(int channels, qint64 frames, const Signal &signal, qint64 piece = 8192)
{
    TruePeakMeter meter(channels);
    AudioBuffer buffer(channels, piece);
    for (qint64 start = 0; start < frames; start += piece) {
        buffer.frameLength = std::min(piece, frames - start);
        for (int c = 0; c < channels; ++c) {
            for (qint64 i = 0; i < buffer.frameLength; ++i)
                buffer.channels[size_t(c)][size_t(i)] = signal(c, start + i);
        }
        meter.add(buffer);
    }
    return meter;
}

// The Annex's interpolation written out plainly: every phase at every position of the signal
// with silence around it, and the samples themselves.
double plainTruePeak(const std::vector<float> &samples)
{
    constexpr int taps = TruePeakMeter::kTaps;
    std::vector<float> padded(taps - 1, 0.0f);
    padded.insert(padded.end(), samples.begin(), samples.end());
    padded.resize(padded.size() + taps - 1, 0.0f);
    float largest = 0;
    for (float s : samples)
        largest = std::max(largest, std::fabs(s));
    for (size_t k = 0; k + taps <= padded.size(); ++k) {
        for (const auto &phase : TruePeakMeter::kInterpolator) {
            float sum = 0;
            for (int t = 0; t < taps; ++t)
                sum += phase[t] * padded[k + size_t(t)];
            largest = std::max(largest, std::fabs(sum));
        }
    }
    return largest;
}

TEST(TruePeakMeterTest, PeakBetweenSamplesIsFound)
{
    // A sine at a quarter of the rate, 45° out of phase with the samples: every sample is at
    // 0.707 of the amplitude, the wave's crests fall half-way between them.
    const double amplitude = 0.5;
    const TruePeakMeter meter = measure(1, 48000, [&](int, qint64 f) {
        return float(amplitude * std::sin(M_PI / 2 * double(f) + M_PI / 4));
    });
    ASSERT_TRUE(meter.peakDb().has_value());
    const double sampled = 20 * std::log10(amplitude * std::sqrt(0.5));
    EXPECT_NEAR(*meter.peakDb(), 20 * std::log10(amplitude), 0.2) << "sample peak " << sampled;
    EXPECT_GT(*meter.peakDb(), sampled + 2.5);
}

TEST(TruePeakMeterTest, PeakOnASampleIsTheSamplePeak)
{
    // A slow sine whose crests land on samples (starting and ending at 0: a file that starts
    // on a high sample steps up from the silence before it, and that step rings).
    const TruePeakMeter meter = measure(2, 48000, [](int c, qint64 f) {
        return float((c ? 0.25 : 0.5) * std::sin(2 * M_PI * double(f) / 480.0));
    });
    ASSERT_TRUE(meter.peakDb().has_value());
    EXPECT_NEAR(meter.peak(), 0.5, 0.0025);
}

TEST(TruePeakMeterTest, SilenceHasNoPeak)
{
    const TruePeakMeter meter = measure(2, 10000, [](int, qint64) { return 0.0f; });
    EXPECT_EQ(meter.peak(), 0.0);
    EXPECT_FALSE(meter.peakDb().has_value());
    EXPECT_FALSE(TruePeakMeter(1).peakDb().has_value());
}

TEST(TruePeakMeterTest, AgreesWithThePlainInterpolation)
{
    // Noise whose level jumps about, so that the meter skips quiet stretches; a lone click
    // at either end, whose ringing reaches past the file's edges.
    std::mt19937 random(17);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const qint64 frames : {qint64(1), qint64(5), qint64(300), qint64(20000)}) {
        std::vector<std::vector<float>> channels(2, std::vector<float>(size_t(frames)));
        for (auto &channel : channels) {
            for (qint64 f = 0; f < frames; ++f) {
                const float level = (f / 700) % 3 == 0 ? 0.9f : (f / 700) % 3 == 1 ? 0.05f : 0.4f;
                channel[size_t(f)] = level * noise(random);
            }
        }
        channels[0][0] = 1.0f;
        channels[1][size_t(frames - 1)] = -1.0f;
        const double wanted = std::max(plainTruePeak(channels[0]), plainTruePeak(channels[1]));
        for (const qint64 piece : {qint64(1), qint64(13), qint64(8192)}) {
            const TruePeakMeter meter =
                measure(2, frames, [&](int c, qint64 f) { return channels[size_t(c)][size_t(f)]; }, piece);
            EXPECT_NEAR(meter.peak(), wanted, 1e-6 * wanted) << frames << " frames in pieces of " << piece;
        }
    }
}

} // namespace
