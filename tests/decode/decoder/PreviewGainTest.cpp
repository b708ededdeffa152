#include "PreviewGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct GainCase {
    const char *name;
    std::optional<double> loudness;
    std::optional<double> truePeak;
    double gainDb;  // what the gain must be, in dB
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const GainCase kGains[] = {
    {"AtTarget", -20.0, -8.0, 0.0},
    {"QuietIsRaised", -30.0, -20.0, 10.0},
    {"LoudIsLowered", -10.0, -0.5, -10.0},
    // Raising by 10 dB would take the true peak to +5 dBTP: only up to -1 dBTP.
    {"RaiseCappedByTruePeak", -30.0, -5.0, 4.0},
    {"RaiseCappedExactlyAtCeiling", -25.0, -6.0, 5.0},
    // A quiet file whose true peak is already over the ceiling comes down, below its own level.
    {"PeakOverCeilingLowers", -25.0, 0.5, -1.5},
    {"UnknownLoudness", std::nullopt, -3.0, 0.0},
    {"Silence", std::nullopt, std::nullopt, 0.0},
    {"LoudnessNotANumber", kNaN, -3.0, 0.0},
    {"LoudnessMinusInfinity", -kInf, -3.0, 0.0},
    // Without a true peak nothing may be raised.
    {"NoPeakOnlyLowers", -30.0, std::nullopt, 0.0},
    {"NoPeakStillLowers", -12.0, std::nullopt, -8.0},
    {"PeakNotANumber", -30.0, kNaN, 0.0},
    // Far below the target with room under the ceiling: raised by 24 dB at most.
    {"QuietRaisedAtMostByTheGainCeiling", -60.0, -50.0, 24.0},
    {"JustUnderTheGainCeiling", -43.5, -30.0, 23.5},
    // A hand-made level (gain 1e49 once) plays no louder than the ceiling allows.
    {"ImpossibleLevelCapped", -1000.0, -1000.0, 24.0},
};

class PreviewGainTest : public ::testing::TestWithParam<GainCase> {};

TEST_P(PreviewGainTest, GainTowardTheTargetUnderTheCeiling)
{
    const GainCase c = GetParam();
    const double gain = previewGain(c.loudness, c.truePeak);
    EXPECT_NEAR(20 * std::log10(gain), c.gainDb, 1e-9);
    if (c.truePeak && std::isfinite(*c.truePeak)) {
        EXPECT_LE(*c.truePeak + 20 * std::log10(gain), kPreviewPeakCeiling + 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewGainTest, ::testing::ValuesIn(kGains),
                         [](const ::testing::TestParamInfo<GainCase> &info) { return std::string(info.param.name); });

} // namespace
