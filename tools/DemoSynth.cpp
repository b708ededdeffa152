/*
 * Implements the toolkit the recipes are built from: a stereo buffer, seeded random sources,
 * filters, struck resonances, a reverb and envelope shapes. Samples typically go from a random
 * source through a filter, are scaled by an envelope and are summed into a Signal; Reverb::apply
 * then adds its tail in place and Signal::finish sets the level. The generators, filters and
 * reverb keep state between calls, so each instance should serve one stream, called once per frame
 * in order. The envelope functions are stateless and can be called with any time.
 */
#include "DemoSynth.h"

#include <algorithm>
#include <cmath>

// The right channel takes its length from the left, which works because left is declared first.
// Other methods check only left's length and rely on the two being equal. Rounding avoids losing a
// frame when seconds times rate lands just below a whole number.
Signal::Signal(int sampleRate, int channelCount, double seconds)
    : rate(sampleRate), channels(channelCount),
      left(size_t(std::lround(seconds * sampleRate)), 0.0f),
      right(left.size(), 0.0f)
{
}

void Signal::add(size_t frame, double value, double pan)
{
    // Out-of-range frames are dropped silently, so recipes may let an event run past the end.
    if (frame >= left.size())
        return;
    // Maps the pan to an angle from 0 to 90 degrees. At centre both gains are 0.707 × 1.414 = 1,
    // so a centred sample keeps its level; fully to one side gives 1.414 there and 0 on the other.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
    left[frame] += float(value * std::cos(angle) * std::sqrt(2.0));
    right[frame] += float(value * std::sin(angle) * std::sqrt(2.0));
}

void Signal::addStereo(size_t frame, double l, double r)
{
    if (frame >= left.size())
        return;
    left[frame] += float(l);
    right[frame] += float(r);
}

void Signal::mix(const Signal &other, double gain, size_t offset)
{
    // Frames are matched by index with no resampling, and whatever would fall past the end of this
    // signal is left out.
    for (size_t i = 0; i < other.frames() && i + offset < frames(); ++i) {
        left[i + offset] += float(other.left[i] * gain);
        right[i + offset] += float(other.right[i] * gain);
    }
}

void Signal::reverse()
{
    std::reverse(left.begin(), left.end());
    std::reverse(right.begin(), right.end());
}

void Signal::finish(double peak, double fadeIn, double fadeOut)
{
    // Mono signals are averaged into both sides before the peak is measured, so the scale fits
    // what is actually kept.
    if (channels == 1) {
        for (size_t i = 0; i < frames(); ++i)
            left[i] = right[i] = 0.5f * (left[i] + right[i]);
    }
    float highest = 0.0f;
    for (size_t i = 0; i < frames(); ++i)
        highest = std::max({highest, std::fabs(left[i]), std::fabs(right[i])});
    // A silent signal has no peak to divide by and keeps its zeros.
    const double scale = highest > 0.0f ? peak / highest : 1.0;
    const size_t in = size_t(fadeIn * rate), out = size_t(fadeOut * rate);
    for (size_t i = 0; i < frames(); ++i) {
        double g = scale;
        if (i < in)
            g *= double(i) / in;
        // Written as a sum because frames() - out would wrap round when the fade is longer than
        // the signal. A fade of 0 never enters either branch, so neither division sees zero. Fades
        // come after scaling, so a peak inside a fade ends up below the requested level.
        if (i + out > frames())
            g *= double(frames() - i) / out;
        left[i] = float(left[i] * g);
        right[i] = float(right[i] * g);
    }
}

uint64_t Rng::next()
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
}

double Rng::uniform()
{
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53, so the
    // result never reaches 1.
    return double(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::range(double lo, double hi)
{
    return lo + (hi - lo) * uniform();
}

double Rng::gauss()
{
    // Box-Muller transform. The floor of 1e-12 keeps the logarithm finite when uniform() returns
    // 0, and limits results to about ±7.4.
    const double u = std::max(uniform(), 1e-12), v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * v);
}

double PinkNoise::next(Rng &rng)
{
    const double white = rng.noise();
    // Three leaky sums with different memories, from slow to fast, are added to approximate a
    // slope of -3 dB per octave.
    b0 = 0.99765 * b0 + white * 0.0990460;
    b1 = 0.96300 * b1 + white * 0.2965164;
    b2 = 0.57000 * b2 + white * 1.0526913;
    return (b0 + b1 + b2 + white * 0.1848) * 0.2;
}

Drift::Drift(uint64_t seed, double period, int rate) : rng(seed), step(1.0 / (period * rate))
{
    // Both ends start equal, but phase starts at 1.0, so the first next() already draws a new
    // target and the drift leaves its starting value at once.
    from = to = rng.uniform();
}

double Drift::next()
{
    phase += step;
    if (phase >= 1.0) {
        phase -= 1.0;
        from = to;
        to = rng.uniform();
    }
    // Smoothstep has zero slope at both ends, so the curve shows no corner where one target gives
    // way to the next.
    const double s = phase * phase * (3.0 - 2.0 * phase);
    return from + (to - from) * s;
}

double OnePole::lowpass(double x, double cutoff, int rate)
{
    // Exact one-pole coefficient: 140 Hz at 48000 gives about 0.018. It stays between 0 and 1 for
    // any positive cutoff, so the filter cannot run away.
    const double a = 1.0 - std::exp(-2.0 * kPi * cutoff / rate);
    z += a * (x - z);
    return z;
}

double OnePole::highpass(double x, double cutoff, int rate)
{
    // What the lowpass removes is the highpass output. Both methods advance the same z, so one
    // object should not be used for both in the same stream.
    return x - lowpass(x, cutoff, rate);
}

void Biquad::set(Kind kind, double freq, double q, int rate, double gainDb)
{
    // Keeps sweeps away from 0 Hz and the Nyquist limit, where the formulas break down. At 44100
    // the ceiling is 19845 Hz.
    freq = std::clamp(freq, 10.0, rate * 0.45);
    const double w = 2.0 * kPi * freq / rate, cw = std::cos(w), sw = std::sin(w);
    const double alpha = sw / (2.0 * q);
    double nb0, nb1, nb2, na0, na1, na2;
    switch (kind) {
    case Lowpass:
        nb0 = (1 - cw) / 2; nb1 = 1 - cw; nb2 = (1 - cw) / 2;
        na0 = 1 + alpha; na1 = -2 * cw; na2 = 1 - alpha;
        break;
    case Highpass:
        nb0 = (1 + cw) / 2; nb1 = -(1 + cw); nb2 = (1 + cw) / 2;
        na0 = 1 + alpha; na1 = -2 * cw; na2 = 1 - alpha;
        break;
    case Bandpass:
        // This form has a gain of 1 at the centre whatever the Q, so a narrower band passes less
        // noise and sounds quieter.
        nb0 = alpha; nb1 = 0; nb2 = -alpha;
        na0 = 1 + alpha; na1 = -2 * cw; na2 = 1 - alpha;
        break;
    default: {
        // Dividing by 40 gives the square root of the wanted gain, which is applied once above and
        // once below the fraction. For 6 dB, a is about 1.41 and the centre gain about 2.
        const double a = std::pow(10.0, gainDb / 40.0);
        nb0 = 1 + alpha * a; nb1 = -2 * cw; nb2 = 1 - alpha * a;
        na0 = 1 + alpha / a; na1 = -2 * cw; na2 = 1 - alpha / a;
    }
    }
    // Dividing by na0 lets process skip that term. The sample history is left alone, so a sweep
    // continues without a restart.
    b0 = nb0 / na0; b1 = nb1 / na0; b2 = nb2 / na0; a1 = na1 / na0; a2 = na2 / na0;
}

double Biquad::process(double x)
{
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1; x1 = x; y2 = y1; y1 = y;
    return y;
}

void strike(Signal &out, double start, const std::vector<Mode> &modes, double gain, double pan, double length)
{
    // Each mode is a phasor turned and shrunk a little every sample: cheaper than sin and exp.
    struct Phasor { double re, im, cosStep, sinStep, shrink, gain; };
    std::vector<Phasor> phasors;
    for (const Mode &m : modes) {
        const double w = 2.0 * kPi * m.freq / out.rate;
        // 6.907755 is the natural log of 1000, so after m.decay seconds the amplitude is a
        // thousandth, or -60 dB.
        phasors.push_back({1.0, 0.0, std::cos(w), std::sin(w), std::exp(-6.907755 / (m.decay * out.rate)), m.gain});
    }
    const size_t first = size_t(start * out.rate), count = size_t(length * out.rate);
    for (size_t i = 0; i < count && first + i < out.frames(); ++i) {
        double v = 0;
        for (Phasor &p : phasors) {
            v += p.gain * p.im;
            // The new real part waits in a local because the next line still needs the old one.
            const double re = (p.re * p.cosStep - p.im * p.sinStep) * p.shrink;
            p.im = (p.re * p.sinStep + p.im * p.cosStep) * p.shrink;
            p.re = re;
        }
        // An eight-sample ramp softens the onset. There is no matching fade at the end, so length
        // should outlast the decays or the cut will be heard.
        out.add(first + i, v * gain * std::min(1.0, double(i) / 8.0), pan);
    }
}

Reverb::Reverb(int rate, double roomSize, double damp) : size(roomSize), damping(damp)
{
    static const int combTuning[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int allpassTuning[] = {556, 441, 341, 225};
    // Delay lengths are given in samples at 44100 and scaled to keep the same times: 1116 becomes
    // 1214 at 48000. The 23 extra samples on the right make the two tails differ.
    const double scale = rate / 44100.0;
    for (int c = 0; c < 2; ++c) {
        const int spread = c * 23;
        for (int t : combTuning)
            combs[c].push_back({std::vector<float>(size_t((t + spread) * scale), 0.0f)});
        for (int t : allpassTuning)
            allpasses[c].push_back({std::vector<float>(size_t((t + spread) * scale), 0.0f)});
    }
}

void Reverb::apply(Signal &signal, double wet)
{
    // Sizes from 0 to 1 map to 0.7 to 0.98. Staying below 1 is what makes the tail die away.
    const double feedback = 0.7 + 0.28 * size;
    for (size_t i = 0; i < signal.frames(); ++i) {
        const double input = 0.015 * (signal.left[i] + signal.right[i]);
        double outs[2];
        for (int c = 0; c < 2; ++c) {
            double acc = 0;
            for (Line &l : combs[c]) {
                const double y = l.buffer[l.pos];
                // A lowpass inside the feedback loop: each pass loses more treble, and higher
                // damping dulls the tail sooner.
                l.store = y * (1 - damping) + l.store * damping;
                l.buffer[l.pos] = float(input + l.store * feedback);
                if (++l.pos == l.buffer.size())
                    l.pos = 0;
                acc += y;
            }
            for (Line &l : allpasses[c]) {
                const double b = l.buffer[l.pos];
                // The buffer must be written before acc is replaced below, since the allpass
                // stores its input, not its output.
                l.buffer[l.pos] = float(acc + b * 0.5);
                if (++l.pos == l.buffer.size())
                    l.pos = 0;
                acc = b - acc;
            }
            outs[c] = acc;
        }
        // The dry signal stays and the wet is added to it. Processing stops at the last frame, so
        // callers leave empty room at the end if the tail is to be heard.
        signal.left[i] += float(outs[0] * wet);
        signal.right[i] += float(outs[1] * wet);
    }
}

double expDecay(double t, double seconds60dB)
{
    return t < 0 ? 0.0 : std::exp(-6.907755 * t / seconds60dB);
}

double attackDecay(double t, double attack, double decay60dB)
{
    if (t < 0)
        return 0.0;
    // With an attack of 0 this branch is never taken, so there is no division by zero and the
    // decay starts at full level.
    if (t < attack)
        return t / attack;
    return expDecay(t - attack, decay60dB);
}

double bump(double t, double a, double peak, double b)
{
    if (t <= a || t >= b)
        return 0.0;
    // Each side divides by its own width, and a side of zero width is never chosen. For bump(0.3,
    // 0, 0.6, 1), x is 0.5 and the result 0.5.
    const double x = t < peak ? (t - a) / (peak - a) : (b - t) / (b - peak);
    return x * x * (3.0 - 2.0 * x);
}

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

double softClip(double x)
{
    // Nearly linear for small values and never beyond ±1; an input of 1.5 gives about 0.905.
    return std::tanh(x);
}
