#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

struct AudioBuffer;

// Duration, a coarse peak envelope and the level of an audio file.
struct AudioOverview {
    double duration = 0;
    std::vector<float> peaks;   // `bars` entries, or empty (too long or unreadable)
    // Measured in the same decode as the peaks (none without them): the integrated loudness
    // in LUFS (none for silence) and the true peak in dBTP (none when every sample is 0).
    std::optional<double> loudness;
    std::optional<double> truePeak;
};

// Decodes the file once; nothing when it cannot be opened or reports no frames or rate.
// Blocking and stateless: call it off the main thread.
std::optional<AudioOverview> audioOverview(const QString &path, int bars = 280);

// The peak envelope of `frames` frames delivered block by block by `readNext` into `buffer`
// (false: read fault; a frameLength of 0: end). Bars cover equal spans of the whole file;
// empty when no frame could be read.
std::vector<float> overviewPeaks(qint64 frames, int bars, AudioBuffer &buffer,
                                 const std::function<bool(AudioBuffer &)> &readNext);
