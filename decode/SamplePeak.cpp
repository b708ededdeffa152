#include "SamplePeak.h"

#include "VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QUORL_VECTOR_CLONES
float samplePeak(const float *samples, qint64 count)
{
    FloatLanes top = {};
    qint64 k = 0;
    for (; k + kFloatLanes <= count; k += kFloatLanes) {
        FloatLanes in;
        std::memcpy(&in, samples + k, sizeof in);
        const FloatLanes flipped = -in;
        const FloatLanes magnitude = in < flipped ? flipped : in;
        // As std::max: a comparison with a NaN is false and keeps what was there.
        top = top < magnitude ? magnitude : top;
    }
    float largest = 0;
    for (int lane = 0; lane < kFloatLanes; ++lane)
        largest = std::max(largest, top[lane]);
    for (; k < count; ++k)
        largest = std::max(largest, std::fabs(samples[k]));
    return largest;
}
