#include "AudioOverview.h"

#include "AudioBuffer.h"
#include "AudioFile.h"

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
            for (const auto &channel : buffer.channels) {
                const float *samples = channel.data();
                for (qint64 k = j; k < end; ++k)
                    peak = std::max(peak, std::fabs(samples[k]));
            }
            peaks[size_t(bar)] = peak;
            j = end;
        }
        p += n;
    }
    if (p == 0)
        return {};
    return peaks;
}

std::optional<AudioOverview> audioOverview(const QString &path, int bars)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    if (!file)
        return std::nullopt;
    const qint64 frames = file->length();
    const double rate = file->sampleRate();
    if (frames <= 0 || rate <= 0)
        return std::nullopt;
    AudioOverview overview;
    overview.duration = double(frames) / rate;
    if (overview.duration > kMaxOverviewSeconds)
        return overview;
    AudioBuffer buffer(file->channelCount(), AudioFile::kBlockFrames);
    if (buffer.channels.empty())
        return overview;
    overview.peaks = overviewPeaks(frames, bars, buffer, [&file](AudioBuffer &b) { return file->read(b); });
    return overview;
}
