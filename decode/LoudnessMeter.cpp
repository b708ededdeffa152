#include "LoudnessMeter.h"

#include "AudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The analogue prototypes of BS.1770's two K-weighting stages, as fitted to its 48 kHz table.
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfBandExponent = 0.4996667741545416;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

// L = -0.691 + 10 log10(weighted mean square): the offset makes a 1 kHz sine read its RMS level.
constexpr double kOffsetDb = -0.691;
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;
constexpr int kStepsPerBlock = 4;  // 400 ms blocks advancing by 100 ms

double powerOf(double lufs)
{
    return std::pow(10.0, (lufs - kOffsetDb) / 10.0);
}

// Two channels side by side in one register: each filter's recursion is a chain of dependent
// steps, and the second channel's chain runs beside the first at no extra latency.
using Pair = double __attribute__((vector_size(16)));

// Squares of the K-weighted samples of two channels, summed over `count` frames; the filter
// states (shelf's two, high-pass's two, each a pair) carry on from call to call.
Pair weighPair(const LoudnessMeter::Biquad &shelf, const LoudnessMeter::Biquad &pass, double states[4][2],
               const float *left, const float *right, qint64 count)
{
    Pair s1, s2, p1, p2;
    std::memcpy(&s1, states[0], sizeof s1);
    std::memcpy(&s2, states[1], sizeof s2);
    std::memcpy(&p1, states[2], sizeof p1);
    std::memcpy(&p2, states[3], sizeof p2);
    Pair acc = {0, 0};
    const Pair b0 = {shelf.b0, shelf.b0}, b1 = {shelf.b1, shelf.b1}, b2 = {shelf.b2, shelf.b2};
    const Pair a1 = {shelf.a1, shelf.a1}, a2 = {shelf.a2, shelf.a2};
    const Pair g = {pass.b0, pass.b0}, c1 = {pass.a1, pass.a1}, c2 = {pass.a2, pass.a2};
    for (qint64 k = 0; k < count; ++k) {
        const Pair in = {double(left[k]), double(right[k])};
        const Pair y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        // The high-pass's numerator is g, -2g, g.
        const Pair gy = g * y;
        const Pair z = gy + p1;
        p1 = p2 - (gy + gy) - c1 * z;
        p2 = gy - c2 * z;
        acc += z * z;
    }
    std::memcpy(states[0], &s1, sizeof s1);
    std::memcpy(states[1], &s2, sizeof s2);
    std::memcpy(states[2], &p1, sizeof p1);
    std::memcpy(states[3], &p2, sizeof p2);
    return acc;
}

} // namespace

LoudnessMeter::Biquad LoudnessMeter::shelfStage(double sampleRate)
{
    const double k = std::tan(kPi * kShelfHz / sampleRate);
    const double vh = std::pow(10.0, kShelfGainDb / 20.0);
    const double vb = std::pow(vh, kShelfBandExponent);
    const double a0 = 1.0 + k / kShelfQ + k * k;
    Biquad stage;
    stage.b0 = (vh + vb * k / kShelfQ + k * k) / a0;
    stage.b1 = 2.0 * (k * k - vh) / a0;
    stage.b2 = (vh - vb * k / kShelfQ + k * k) / a0;
    stage.a1 = 2.0 * (k * k - 1.0) / a0;
    stage.a2 = (1.0 - k / kShelfQ + k * k) / a0;
    return stage;
}

LoudnessMeter::Biquad LoudnessMeter::highPassStage(double sampleRate)
{
    // The Recommendation's numerator is 1, -2, 1: the analogue high-pass times the 48 kHz
    // transform's 1 + K/Q + K², a gain of +0.04 dB folded into the -0.691. The same gain at
    // every rate keeps that offset right.
    const auto denominator = [](double rate) {
        const double k = std::tan(kPi * kHighPassHz / rate);
        return 1.0 + k / kHighPassQ + k * k;
    };
    const double k = std::tan(kPi * kHighPassHz / sampleRate);
    const double a0 = denominator(sampleRate);
    const double gain = denominator(48000.0) / a0;
    Biquad stage;
    stage.b0 = gain;
    stage.b1 = -2.0 * gain;
    stage.b2 = gain;
    stage.a1 = 2.0 * (k * k - 1.0) / a0;
    stage.a2 = (1.0 - k / kHighPassQ + k * k) / a0;
    return stage;
}

std::vector<double> LoudnessMeter::channelWeights(int channelCount)
{
    std::vector<double> weights(size_t(std::max(channelCount, 0)), 1.0);
    if (channelCount == 5) {
        weights[3] = weights[4] = 1.41;
    } else if (channelCount == 6) {
        weights[3] = 0.0;
        weights[4] = weights[5] = 1.41;
    }
    return weights;
}

LoudnessMeter::LoudnessMeter(double sampleRate, int channelCount)
    : rate(std::llround(sampleRate)), shelf(shelfStage(sampleRate)), highPass(highPassStage(sampleRate)),
      channelCount(channelCount)
{
    const std::vector<double> weights = channelWeights(channelCount);
    for (int c = 0; c < channelCount; ++c) {
        if (weights[size_t(c)] <= 0)
            continue;
        if (pairs.empty() || pairs.back().channels[1] >= 0)
            pairs.emplace_back();
        ChannelPair &pair = pairs.back();
        const int side = pair.channels[0] < 0 ? 0 : 1;
        pair.channels[side] = c;
        pair.weights[side] = weights[size_t(c)];
    }
}

qint64 LoudnessMeter::stepStart(qint64 index) const
{
    // Rates that are not a multiple of 10 get steps a frame apart in length, never a drift.
    return index * rate / 10;
}

void LoudnessMeter::add(const AudioBuffer &buffer)
{
    if (rate <= 0 || int(buffer.channels.size()) != channelCount)
        return;
    const qint64 n = std::min<qint64>(buffer.frameLength, buffer.capacity);
    if (n <= 0)
        return;
    if (!pairs.empty() && pairs.back().channels[1] < 0 && qint64(silence.size()) < n)
        silence.assign(size_t(n), 0.0f);
    qint64 i = 0;
    while (i < n) {
        const qint64 boundary = stepStart(qint64(steps.size()) + 1);
        const qint64 end = std::min(n, i + (boundary - measured));
        const qint64 count = end - i;
        for (ChannelPair &pair : pairs) {
            const float *left = buffer.channels[size_t(pair.channels[0])].data() + i;
            const float *right = pair.channels[1] < 0 ? silence.data()
                                                      : buffer.channels[size_t(pair.channels[1])].data() + i;
            const Pair sums = weighPair(shelf, highPass, pair.state, left, right, count);
            pending += pair.weights[0] * sums[0] + pair.weights[1] * sums[1];
        }
        measured += count;
        i = end;
        if (measured == boundary) {
            steps.push_back(pending);
            pending = 0;
        }
    }
}

std::optional<double> LoudnessMeter::integratedLoudness() const
{
    if (measured <= 0)
        return std::nullopt;
    // Mean squares of the gating blocks.
    std::vector<double> blocks;
    const qint64 complete = qint64(steps.size());
    if (complete < kStepsPerBlock) {
        double sum = pending;
        for (double step : steps)
            sum += step;
        blocks.push_back(sum / double(measured));
    } else {
        for (qint64 first = 0; first + kStepsPerBlock <= complete; ++first) {
            double sum = 0;
            for (qint64 j = first; j < first + kStepsPerBlock; ++j)
                sum += steps[size_t(j)];
            blocks.push_back(sum / double(stepStart(first + kStepsPerBlock) - stepStart(first)));
        }
    }
    const double absoluteGate = powerOf(kAbsoluteGateLufs);
    double sum = 0;
    qint64 count = 0;
    for (double block : blocks) {
        if (block > absoluteGate) {
            sum += block;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    const double relativeGate = sum / double(count) * std::pow(10.0, kRelativeGateLu / 10.0);
    const double gate = std::max(absoluteGate, relativeGate);
    sum = 0;
    count = 0;
    for (double block : blocks) {
        if (block > gate) {
            sum += block;
            ++count;
        }
    }
    return kOffsetDb + 10.0 * std::log10(sum / double(count));
}
