#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Small building blocks for the demo sound recipes: a seeded random source, filters, a reverb
// and a stereo signal type. Everything is deterministic so a rebuild produces the same files.

constexpr double kPi = 3.14159265358979323846;

struct Signal {
    int rate = 44100;
    int channels = 2;
    std::vector<float> left;
    std::vector<float> right;

    Signal(int sampleRate, int channelCount, double seconds);
    size_t frames() const { return left.size(); }
    double time(size_t frame) const { return double(frame) / rate; }
    // Adds a mono sample with an equal-power pan (-1 left … +1 right).
    void add(size_t frame, double value, double pan = 0.0);
    void addStereo(size_t frame, double l, double r);
    void mix(const Signal &other, double gain, size_t offset = 0);
    void reverse();
    // Scales to the given peak and softens both ends so no file starts or stops with a click.
    void finish(double peak = 0.89, double fadeIn = 0.004, double fadeOut = 0.02);
};

// xorshift64*: fast, and the same sequence on every machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next();
    double uniform();                      // [0, 1)
    double range(double lo, double hi);    // [lo, hi)
    double noise() { return uniform() * 2.0 - 1.0; }
    double gauss();

private:
    uint64_t state;
};

// Pink-ish noise from white (Paul Kellet's economy filter).
class PinkNoise {
public:
    double next(Rng &rng);

private:
    double b0 = 0, b1 = 0, b2 = 0;
};

// Random value that drifts smoothly: a new target every `period` seconds, eased towards.
class Drift {
public:
    Drift(uint64_t seed, double period, int rate);
    double next(); // 0 … 1

private:
    Rng rng;
    double step, phase = 1.0, from = 0.5, to = 0.5;
};

class OnePole {
public:
    double lowpass(double x, double cutoff, int rate);
    double highpass(double x, double cutoff, int rate);

private:
    double z = 0;
};

// RBJ biquad; the coefficients may be changed every sample for sweeps.
class Biquad {
public:
    enum Kind { Lowpass, Highpass, Bandpass, Peak };
    void set(Kind kind, double freq, double q, int rate, double gainDb = 0.0);
    double process(double x);

private:
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// A damped sine: one resonant mode of a struck object.
struct Mode {
    double freq;
    double decay; // seconds to fall by 60 dB
    double gain;
};
// Adds the modes struck at `start`, each with its own decay.
void strike(Signal &out, double start, const std::vector<Mode> &modes, double gain, double pan, double length);

// Schroeder/Freeverb style room: parallel combs into series allpasses, one set per channel.
class Reverb {
public:
    Reverb(int rate, double size, double damping);
    // Adds the wet signal to `signal`; `wet` is its level.
    void apply(Signal &signal, double wet);

private:
    struct Line {
        std::vector<float> buffer;
        size_t pos = 0;
        double store = 0;
    };
    double size, damping;
    std::vector<Line> combs[2], allpasses[2];
};

// Envelope helpers, all of time in seconds.
double expDecay(double t, double seconds60dB);
double attackDecay(double t, double attack, double decay60dB);
// Smooth bump rising over [a, peak] and falling over [peak, b], 0 outside.
double bump(double t, double a, double peak, double b);
double clamp01(double x);
double softClip(double x);
