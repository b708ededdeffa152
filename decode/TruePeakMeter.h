#pragma once

#include <optional>
#include <vector>

struct AudioBuffer;

// The true peak after ITU-R BS.1770-4 Annex 2, fed block by block as a file decodes: each
// channel oversampled four times by the Annex's interpolator (48 taps, four phases of 12) and
// the largest magnitude taken, of the interpolated values and of the samples themselves. The
// signal counts as silent before the first frame and after the last, so the interpolator's
// reach past both ends is measured too.
class TruePeakMeter {
public:
    static constexpr int kPhases = 4;
    static constexpr int kTaps = 12;
    // The Annex's coefficients, phase by phase, oldest sample first.
    static const float kInterpolator[kPhases][kTaps];

    explicit TruePeakMeter(int channelCount);

    // Measures the `frameLength` frames of `buffer` (planar, `channelCount` channels).
    void add(const AudioBuffer &buffer);
    // Linear full scale; 0 for silence.
    double peak() const;
    // In dBTP; nothing for silence.
    std::optional<double> peakDb() const;

private:
    // The larger of `floor` and the magnitudes interpolated from the `count` windows of kTaps
    // samples that start at `samples`, `samples + 1`, …
    static float largestOver(const float *samples, int count, float floor);

    // Per channel, the last kTaps - 1 samples: the start of the next block's first windows.
    std::vector<std::vector<float>> history;
    std::vector<float> work;
    float largest = 0;
};
