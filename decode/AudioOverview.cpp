#include "AudioOverview.h"

#include "AudioBuffer.h"
#include "AudioFile.h"
#include "LoudnessMeter.h"
#include "SamplePeak.h"
#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>

namespace {

// Longer files get no waveform: it would cost a full decode for every selection.
constexpr double kMaxOverviewSeconds = 180.0;

} // namespace

std::vector<float> overviewPeaks(qint64 frames, int bars, AudioBuffer &buffer,
                                 const std::function<bool(AudioBuffer &)> &readNext)
{
    if (frames <= 0 || bars <= 0)
        return {};
    std::vector<float> peaks(size_t(bars), 0.0f);
    const qint64 lastBar = bars - 1;
    qint64 p = 0;
    while (p < frames) {
        if (!readNext(buffer))
            break;
        const qint64 n = buffer.frameLength;
        if (n <= 0)
            break;
        // Walk bar by bar rather than frame by frame: the bar of frame k is k * bars / frames
        // (truncated), so each bar's first frame is the ceiling of b * frames / bars.
        qint64 j = 0;
        while (j < n) {
            const qint64 bar = std::min((p + j) * bars / frames, lastBar);
            qint64 end = n;
            if (bar < lastBar) {
                const qint64 nextBarStart = ((bar + 1) * frames + bars - 1) / bars;
                end = std::min(n, nextBarStart - p);
            }
            float peak = peaks[size_t(bar)];
            for (const auto &channel : buffer.channels)
                peak = std::max(peak, samplePeak(channel.data() + j, end - j));
            peaks[size_t(bar)] = peak;
            j = end;
        }
        p += n;
    }
    if (p == 0)
        return {};
    return peaks;
}

std::optional<AudioOverview> audioOverview(const QString &path, int bars, OverviewLevel level,
                                           const std::atomic<bool> *cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    std::unique_ptr<AudioFile> file = AudioFile::open(path, nullptr, AudioFile::Length::Counted, cancel);
    if (!file || cancelled())
        return std::nullopt;
    const qint64 frames = file->length();
    const double rate = file->sampleRate();
    if (frames <= 0 || rate <= 0)
        return std::nullopt;
    AudioOverview overview;
    overview.duration = double(frames) / rate;
    overview.frames = frames;
    overview.sampleRate = rate;
    if (overview.duration > kMaxOverviewSeconds)
        return overview;
    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    if (buffer.channels.empty())
        return overview;
    // A cancelled read stops the peaks short; what they hold then is not the file's overview.
    if (level == OverviewLevel::notMeasured) {
        overview.peaks = overviewPeaks(frames, bars, buffer, [&](AudioBuffer &b) { return !cancelled() && file->read(b); });
        if (cancelled())
            return std::nullopt;
        return overview;
    }
    // The level is measured on the frames as they go by, so it costs no second decode.
    LoudnessMeter loudness(rate, file->channelCount());
    TruePeakMeter truePeak(file->channelCount());
    overview.peaks = overviewPeaks(frames, bars, buffer, [&](AudioBuffer &b) {
        if (cancelled() || !file->read(b))
            return false;
        loudness.add(b);
        truePeak.add(b);
        return true;
    });
    if (cancelled())
        return std::nullopt;
    if (!overview.peaks.empty()) {
        overview.loudness = loudness.integratedLoudness();
        overview.truePeak = truePeak.peakDb();
    }
    return overview;
}
