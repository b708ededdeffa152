#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

struct AudioBuffer;

// Duration, a coarse peak envelope and (when asked for) the level of an audio file.
struct AudioOverview {
    double duration = 0;
    // The length the duration comes from: frames at `sampleRate`, so a fraction of the waveform
    // names a frame.
    qint64 frames = 0;
    double sampleRate = 0;
    std::vector<float> peaks;   // `bars` entries, or empty (too long or unreadable)
    // Measured in the same decode as the peaks, only when asked for (none without peaks): the
    // integrated loudness in LUFS (none for silence) and the true peak in dBTP (none when every
    // sample is 0).
    std::optional<double> loudness;
    std::optional<double> truePeak;
};

// Whether the overview's decode also measures loudness and true peak. The meters cost about as
// much as the decode itself, so only level-matched previews ask for them.
enum class OverviewLevel { notMeasured, measured };

// Decodes the file once; nothing when it cannot be opened or reports no frames or rate, or
// when `cancel` is set (from any thread) before the decode is through: it is checked for every
// block read, so a decode that nobody waits for any more stops within a block.
// Blocking and stateless: call it off the main thread.
std::optional<AudioOverview> audioOverview(const QString &path, int bars = 280,
                                           OverviewLevel level = OverviewLevel::notMeasured,
                                           const std::atomic<bool> *cancel = nullptr);

// The peak envelope of `frames` frames delivered block by block by `readNext` into `buffer`
// (false: read fault; a frameLength of 0: end). Bars cover equal spans of the whole file;
// empty when no frame could be read.
std::vector<float> overviewPeaks(qint64 frames, int bars, AudioBuffer &buffer,
                                 const std::function<bool(AudioBuffer &)> &readNext);
