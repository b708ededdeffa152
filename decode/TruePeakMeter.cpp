#include "TruePeakMeter.h"

#include "AudioBuffer.h"
#include "SamplePeak.h"
#include "VectorLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// ITU-R BS.1770-4 Annex 2, table 1: the last two phases are the first two reversed.
const float TruePeakMeter::kInterpolator[kPhases][kTaps] = {
    {0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f, -0.0594482421875f,
     0.1373291015625f, 0.9721679687500f, -0.1022949218750f, 0.0476074218750f, -0.0266113281250f,
     0.0148925781250f, -0.0083007812500f},
    {-0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f, -0.1665039062500f,
     0.4650878906250f, 0.7797851562500f, -0.2003173828125f, 0.1015625000000f, -0.0582275390625f,
     0.0330810546875f, -0.0189208984375f},
    {-0.0189208984375f, 0.0330810546875f, -0.0582275390625f, 0.1015625000000f, -0.2003173828125f,
     0.7797851562500f, 0.4650878906250f, -0.1665039062500f, 0.0891113281250f, -0.0517578125000f,
     0.0292968750000f, -0.0291748046875f},
    {-0.0083007812500f, 0.0148925781250f, -0.0266113281250f, 0.0476074218750f, -0.1022949218750f,
     0.9721679687500f, 0.1373291015625f, -0.0594482421875f, 0.0332031250000f, -0.0196533203125f,
     0.0109863281250f, 0.0017089843750f},
};

namespace {

constexpr int kChunk = 256;

// No interpolated value exceeds the largest sample in its window times this: the largest sum
// of magnitudes of one phase's coefficients, with room for float rounding.
float reachOfOnePhase()
{
    float reach = 0;
    for (const auto &phase : TruePeakMeter::kInterpolator) {
        float sum = 0;
        for (float c : phase)
            sum += std::fabs(c);
        reach = std::max(reach, sum);
    }
    return reach * 1.0001f;
}

// The largest magnitude of all four phases over the `count` windows starting at `samples`.
QUORL_VECTOR_CLONES
float interpolatedPeak(const float *samples, int count)
{
    constexpr int kPhases = TruePeakMeter::kPhases;
    constexpr int kTaps = TruePeakMeter::kTaps;
    const auto &h = TruePeakMeter::kInterpolator;
    // The largest and smallest value of each phase, each its own chain of comparisons so that
    // they do not wait on one another.
    FloatLanes highest[kPhases] = {}, lowest[kPhases] = {};
    int k = 0;
    // Eight neighbouring windows at once: tap by tap, each phase's sums stay in registers.
    for (; k + kFloatLanes <= count; k += kFloatLanes) {
        FloatLanes sums[kPhases] = {};
#pragma GCC unroll 12
        for (int t = 0; t < kTaps; ++t) {
            FloatLanes in;
            std::memcpy(&in, samples + k + t, sizeof in);
#pragma GCC unroll 4
            for (int p = 0; p < kPhases; ++p)
                sums[p] += h[p][t] * in;
        }
#pragma GCC unroll 4
        for (int p = 0; p < kPhases; ++p) {
            highest[p] = highest[p] < sums[p] ? sums[p] : highest[p];
            lowest[p] = sums[p] < lowest[p] ? sums[p] : lowest[p];
        }
    }
    float largest = 0;
    for (int p = 0; p < kPhases; ++p) {
        for (int lane = 0; lane < kFloatLanes; ++lane)
            largest = std::max({largest, highest[p][lane], -lowest[p][lane]});
    }
    for (; k < count; ++k) {
        for (int p = 0; p < kPhases; ++p) {
            float sum = 0;
            for (int t = 0; t < kTaps; ++t)
                sum += h[p][t] * samples[k + t];
            largest = std::max(largest, std::fabs(sum));
        }
    }
    return largest;
}

} // namespace

TruePeakMeter::TruePeakMeter(int channelCount)
    : history(size_t(std::max(channelCount, 0)), std::vector<float>(kTaps - 1, 0.0f))
{
}

float TruePeakMeter::largestOver(const float *samples, int count, float floor)
{
    static const float reach = reachOfOnePhase();
    float largest = floor;
    for (int start = 0; start < count; start += kChunk) {
        const int n = std::min(kChunk, count - start);
        const float *window = samples + start;
        const float sampled = samplePeak(window, n + kTaps - 1);
        largest = std::max(largest, sampled);
        // Most of a sound lies well below its loudest moment: where no value interpolated from
        // these samples can reach the peak found so far, nothing needs interpolating.
        if (sampled * reach <= largest)
            continue;
        largest = std::max(largest, interpolatedPeak(window, n));
    }
    return largest;
}

void TruePeakMeter::add(const AudioBuffer &buffer)
{
    if (buffer.channels.size() != history.size())
        return;
    const qint64 n = std::min<qint64>(buffer.frameLength, buffer.capacity);
    if (n <= 0)
        return;
    for (size_t c = 0; c < history.size(); ++c) {
        // The last samples of the previous block, then this block: every window is contiguous.
        std::vector<float> &kept = history[c];
        work.assign(kept.begin(), kept.end());
        work.insert(work.end(), buffer.channels[c].begin(), buffer.channels[c].begin() + n);
        largest = largestOver(work.data(), int(n), largest);
        std::copy(work.end() - (kTaps - 1), work.end(), kept.begin());
    }
}

double TruePeakMeter::peak() const
{
    // The windows that reach past the last sample, with silence after it.
    float tail = largest;
    std::vector<float> ending;
    for (const std::vector<float> &kept : history) {
        ending.assign(kept.begin(), kept.end());
        ending.resize(2 * (kTaps - 1), 0.0f);
        tail = largestOver(ending.data(), kTaps - 1, tail);
    }
    return double(tail);
}

std::optional<double> TruePeakMeter::peakDb() const
{
    const double linear = peak();
    if (!(linear > 0))
        return std::nullopt;
    return 20.0 * std::log10(linear);
}
