/*
 * Takes the smallest of three dB limits and converts it to a linear factor.
 */
#include "PreviewGain.h"

#include <algorithm>
#include <cmath>

double previewGain(std::optional<double> loudness, std::optional<double> truePeak)
{
    if (!loudness || !std::isfinite(*loudness))
        return 1.0;
    double gainDb = kPreviewLoudnessTarget - *loudness;
    const bool peakKnown = truePeak && std::isfinite(*truePeak);
    // Loudness -30 with peak -6 gives min(10, 5, 24) = 5 dB, a factor near 1.78.
    gainDb = std::min({gainDb, peakKnown ? kPreviewPeakCeiling - *truePeak : 0.0, kPreviewGainCeilingDb});
    return std::pow(10.0, gainDb / 20.0);
}
