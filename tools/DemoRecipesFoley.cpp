/*
 * Builds footsteps, cloth, a shutter and knocks out of noise bursts, struck partials and filtered
 * noise. For most hits, contact supplies the noisy touch and strike the ringing body, both placed
 * at the same instant so that they are heard as one event. Each recipe owns a single Rng and
 * passes it by reference to the helpers. Adding, removing or moving a call that draws from it
 * therefore changes the random values that later sounds receive.
 */
#include "DemoRecipes.h"

#include <cmath>

namespace {

constexpr int kRate = 44100;

// A short burst of low-passed noise: the contact of a heel, knuckle or latch.
void contact(Signal &s, Rng &rng, double start, double cutoff, double decay, double gain, double pan)
{
    // Two one-pole filters in series cut the highs more steeply than one would. They start afresh
    // with each contact.
    OnePole a, b;
    // The burst runs for one and a half times the decay: 0.035 seconds gives 2315 frames at 44.1
    // kHz.
    const size_t first = size_t(start * s.rate), count = size_t(decay * 1.5 * s.rate);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / s.rate;
        s.add(first + i, gain * b.lowpass(a.lowpass(rng.noise(), cutoff, s.rate), cutoff, s.rate) * 2.0 * attackDecay(t, 0.0008, decay), pan);
    }
}

// A floorboard creaking under weight: a slowing train of stick-slip pulses through two
// resonances of the wood.
void creak(Signal &s, Rng &rng, double start, double length, double gain)
{
    Biquad r1, r2;
    r1.set(Biquad::Bandpass, 620, 9.0, s.rate);
    r2.set(Biquad::Bandpass, 1480, 7.0, s.rate);
    const size_t first = size_t(start * s.rate), count = size_t(length * s.rate);
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double x = double(i) / count;
        // Counts fractions of a pulse. The rate slides from 150 to 90 pulses a second, and the
        // noise makes the spacing uneven.
        phase += (150 - 60 * x) * (1.0 + 0.25 * rng.noise()) / s.rate;
        double pulse = 0;
        if (phase >= 1.0) {
            // Subtracting 1 instead of resetting to 0 keeps the overshoot, so the pulse rate is
            // not rounded to whole frames. One step is far below 1, so a single subtraction is
            // enough.
            phase -= 1.0;
            pulse = 1.0;
        }
        s.add(first + i, gain * bump(x, 0.0, 0.3, 1.0) * (r1.process(pulse) * 1.0 + r2.process(pulse) * 0.6), 0.1);
    }
}

Signal footstepsWood()
{
    Signal s(kRate, 2, 6.0);
    Rng rng(301);
    for (int step = 0; step < 10; ++step) {
        // Steps come every 0.56 seconds with up to 20 ms of jitter. The tenth falls near 5.29,
        // which leaves its tail inside the 6 seconds.
        const double at = 0.25 + step * 0.56 + rng.range(-0.02, 0.02);
        const double pan = step % 2 ? 0.12 : -0.12;
        // One factor scales all partials of a step, so the pitch shifts by up to 5 percent while
        // the ratios that characterise the board stay the same. force likewise ties contact and
        // strike together.
        const double vary = rng.range(0.95, 1.05), force = rng.range(0.8, 1.0);
        // Heel, then the ball of the foot rolling onto the same board.
        contact(s, rng, at, 1400, 0.035, 0.9 * force, pan);
        strike(s, at, {{92 * vary, 0.2, 1.0}, {178 * vary, 0.15, 0.7}, {305 * vary, 0.11, 0.45},
                       {540 * vary, 0.07, 0.3}, {1150 * vary, 0.04, 0.15}}, 0.35 * force, pan, 0.3);
        // The second contact comes 75 ms after the heel, brighter, shorter and at half the gain.
        contact(s, rng, at + 0.075, 2600, 0.02, 0.45 * force, pan);
        strike(s, at + 0.075, {{210 * vary, 0.08, 0.5}, {640 * vary, 0.05, 0.3}, {1900 * vary, 0.02, 0.15}}, 0.2 * force, pan, 0.15);
        if (step == 3 || step == 7)
            creak(s, rng, at + 0.05, 0.3, 0.06);
    }
    Reverb(s.rate, 0.35, 0.5).apply(s, 0.22);
    s.finish();
    return s;
}

Signal footstepsGravel()
{
    Signal s(kRate, 2, 5.0);
    Rng rng(311);
    for (int step = 0; step < 8; ++step) {
        const double at = 0.2 + step * 0.6 + rng.range(-0.03, 0.03);
        const double pan = step % 2 ? 0.15 : -0.15;
        strike(s, at, {{75, 0.09, 1.0}, {140, 0.06, 0.5}}, 0.35, pan, 0.15);
        // Stones grinding: many tiny clicks, densest at the heel, again as the foot rolls off.
        for (int phaseOfStep = 0; phaseOfStep < 2; ++phaseOfStep) {
            const double begin = at + phaseOfStep * 0.13, spread = phaseOfStep ? 0.12 : 0.17;
            const int grains = phaseOfStep ? 70 : 130;
            for (int g = 0; g < grains; ++g) {
                // The exponent crowds grains towards the beginning: a draw of 0.5 becomes about
                // 0.31, so half of the heel's grains fall within the first 52 ms of its 170 ms.
                const double gt = begin + spread * std::pow(rng.uniform(), 1.7);
                const double f = rng.range(1200, 6500), d = rng.range(0.002, 0.008);
                // Squaring makes most grains quiet: a draw of 0.5 gives a quarter of the peak, or
                // 0.03 at the heel. The roll-off is scaled down further.
                const double amp = 0.12 * std::pow(rng.uniform(), 2) * (phaseOfStep ? 0.6 : 1.0);
                strike(s, gt, {{f, d, 1.0}, {f * 1.7, d * 0.6, 0.5}}, amp, pan + rng.range(-0.1, 0.1), d * 1.2);
            }
        }
    }
    Reverb(s.rate, 0.2, 0.6).apply(s, 0.1);
    s.finish();
    return s;
}

Signal clothRustle()
{
    Signal s(kRate, 2, 3.0);
    Rng rng(321);
    Drift flutter(322, 0.012, s.rate);
    Biquad hp, band;
    hp.set(Biquad::Highpass, 900, 0.7, s.rate);
    band.set(Biquad::Bandpass, 3200, 0.6, s.rate);
    // Start, peak and end of each gesture in seconds. The spans do not overlap, so the sum below
    // has one gesture to follow at a time.
    const double gestures[][3] = {{0.1, 0.45, 0.95}, {1.05, 1.3, 1.85}, {2.0, 2.35, 2.85}};
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        double env = 0;
        for (const auto &g : gestures)
            env += bump(t, g[0], g[1], g[2]);
        // Drawn once per frame because its square is needed below; two calls would multiply
        // different values. The level factor is 0.3 at f = 0 and 1.7 at f = 1.
        const double f = flutter.next();
        double v = band.process(hp.process(rng.noise())) * env * (0.3 + f * f * 1.4);
        // Fibres catching on each other give the rustle its crackle.
        if (rng.uniform() < env * 0.004)
            v += rng.noise() * 0.8 * env;
        // Sways slowly between the sides, reaching 0.3 at most.
        s.add(i, v, 0.3 * std::sin(t * 2.1));
    }
    s.finish();
    return s;
}

Signal cameraShutter()
{
    Signal s(kRate, 2, 1.0);
    Rng rng(331);
    // Mirror up and first curtain, second curtain and mirror down: the classic click-clack.
    contact(s, rng, 0.05, 6000, 0.006, 1.0, 0.0);
    strike(s, 0.05, {{2900, 0.035, 1.0}, {4200, 0.025, 0.6}, {6400, 0.015, 0.4}, {190, 0.06, 0.8}}, 0.5, 0.0, 0.1);
    // The second click follows 75 ms after the first, with its partials tuned lower.
    contact(s, rng, 0.125, 5000, 0.008, 1.0, 0.0);
    strike(s, 0.125, {{2500, 0.04, 1.0}, {3700, 0.03, 0.7}, {5600, 0.02, 0.4}, {160, 0.07, 1.0}}, 0.55, 0.0, 0.12);
    // Film-advance motor whirring for a moment.
    double phase = 0;
    Biquad band;
    band.set(Biquad::Bandpass, 1600, 1.5, s.rate);
    for (size_t i = 0; i < size_t(0.3 * s.rate); ++i) {
        // Time since the motor started, not since the start of the file; the 0.24 second offset is
        // applied when the sample is added.
        const double t = s.time(i);
        // The saw climbs from 240 to 252 Hz over the 0.3 seconds, and the 46 Hz term swings its
        // level between 0.2 and 1.0.
        const double motor = sawStep(phase, 240 + 40 * t, s.rate) * (0.6 + 0.4 * std::sin(2 * kPi * 46 * t)) + 0.4 * rng.noise();
        s.add(size_t(0.24 * s.rate) + i, band.process(motor) * 0.35 * bump(t, 0.0, 0.05, 0.3), 0.0);
    }
    Reverb(s.rate, 0.15, 0.6).apply(s, 0.08);
    s.finish();
    return s;
}

Signal doorKnock()
{
    Signal s(kRate, 2, 2.0);
    Rng rng(341);
    // Three knocks 0.23 seconds apart, a pause, then two quicker ones 0.15 apart.
    const double times[] = {0.1, 0.33, 0.56, 1.15, 1.3};
    for (double at : times) {
        const double force = rng.range(0.85, 1.0);
        contact(s, rng, at, 2500, 0.012, 0.8 * force, 0.0);
        strike(s, at, {{112, 0.14, 1.0}, {195, 0.11, 0.7}, {276, 0.09, 0.5}, {428, 0.07, 0.35},
                       {655, 0.05, 0.2}, {1120, 0.03, 0.12}}, 0.45 * force, 0.0, 0.3);
    }
    Reverb(s.rate, 0.4, 0.5).apply(s, 0.3);
    s.finish();
    return s;
}

} // namespace

void addFoleyRecipes(std::vector<DemoRecipe> &out)
{
    out.push_back({"footsteps_wood.wav", "脚步 木地板 慢走", "Halloway Foley", footstepsWood});
    out.push_back({"footsteps_gravel.flac", "Footsteps 碎石路行走", "Halloway Foley", footstepsGravel});
    out.push_back({"cloth_rustle.ogg", "Cloth Rustle 布料摩擦", "Halloway Foley", clothRustle});
    out.push_back({"camera_shutter.wav", "Camera Shutter 相机快门", "Halloway Foley", cameraShutter});
    out.push_back({"door_knock.aiff", "Door Knock 敲木门", "Halloway Foley", doorKnock});
}
