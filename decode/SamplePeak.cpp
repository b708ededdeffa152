#include "SamplePeak.h"

#include "VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QUORL_VECTOR_CLONES
float samplePeak(const float *samples, qint64 count)
{
    // Four chains of comparisons side by side, each waiting only on itself.
    constexpr int kChains = 4;
    FloatLanes highest[kChains] = {}, lowest[kChains] = {};
    qint64 k = 0;
    for (; k + kChains * kFloatLanes <= count; k += kChains * kFloatLanes) {
#pragma GCC unroll 4
        for (int chain = 0; chain < kChains; ++chain) {
            FloatLanes in;
            std::memcpy(&in, samples + k + chain * kFloatLanes, sizeof in);
            // As std::max: a comparison with a NaN is false and keeps what was there.
            highest[chain] = highest[chain] < in ? in : highest[chain];
            lowest[chain] = in < lowest[chain] ? in : lowest[chain];
        }
    }
    float largest = 0;
    for (int chain = 0; chain < kChains; ++chain) {
        for (int lane = 0; lane < kFloatLanes; ++lane)
            largest = std::max({largest, highest[chain][lane], -lowest[chain][lane]});
    }
    for (; k < count; ++k)
        largest = std::max(largest, std::fabs(samples[k]));
    return largest;
}
