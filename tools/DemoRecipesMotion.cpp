/*
 * Renders twelve motion and impact sounds, each by a function that builds a Signal from nothing
 * and returns it. Every recipe follows the same path: write the dry layers frame by frame, run a
 * reverb over them where one is used, reverse the result for the two backwards sounds, and call
 * finish last. Because finish rescales to a fixed peak, the gains inside a recipe only set the
 * balance between its layers, not the final loudness. Oscillator phases and filters live outside
 * the sample loops because they carry state from one frame to the next.
 */
#include "DemoRecipes.h"

#include <cmath>

namespace {

// Sample rates in hertz. Recipes read the rate back through s.rate, so pitches and durations hold
// if a recipe moves to the other rate.
constexpr int kCinema = 48000;
constexpr int kStandard = 44100;

Signal whooshShort()
{
    Signal s(kCinema, 2, 1.2);
    whoosh(s, 11, 0.05, 1.05, 260, 2600, 0.42, -0.8, 0.8, 1.3);
    whoosh(s, 12, 0.12, 0.85, 900, 5200, 0.4, -0.5, 0.9, 2.5, 0.35);
    s.finish();
    return s;
}

Signal whooshHeavy()
{
    Signal s(kCinema, 2, 2.0);
    whoosh(s, 21, 0.05, 1.85, 120, 1300, 0.5, 0.9, -0.9, 1.0);
    whoosh(s, 22, 0.2, 1.5, 400, 3000, 0.45, 0.7, -0.7, 2.0, 0.3);
    double phase = 0;
    for (size_t i = 0; i < s.frames(); ++i) {
        // The divisor must match the signal length of 2.0 s. The bump then spans 0.2 s to 1.9 s
        // and peaks at 1.0 s, while the tone sinks from 80 Hz towards 45 Hz.
        const double x = s.time(i) / 2.0;
        const double env = bump(x, 0.1, 0.5, 0.95);
        s.add(i, 0.45 * env * sineStep(phase, 80 - 35 * x, s.rate));
    }
    Reverb(s.rate, 0.6, 0.4).apply(s, 0.25);
    s.finish();
    return s;
}

Signal swooshFast()
{
    Signal s(kStandard, 2, 0.8);
    whoosh(s, 31, 0.02, 0.55, 700, 5500, 0.35, -0.6, 0.7, 1.4);
    s.finish();
    return s;
}

Signal transitionSweep()
{
    Signal s(kStandard, 2, 3.0);
    Rng rng(41);
    Biquad bl, br;
    double phase = 0, phase2 = 0;
    // Sound is written for 2.4 s of the 3.0 s signal. The remaining 0.6 s stays empty so the
    // reverb tail has somewhere to ring, since apply never lengthens a signal.
    for (size_t i = 0; i < size_t(2.4 * s.rate); ++i) {
        const double x = s.time(i) / 2.4;
        const double env = bump(x, 0.0, 0.6, 1.0);
        // The exponent makes the sweep even in octaves: 150 Hz at env 0, 6000 Hz at env 1. As env
        // peaks at x = 0.6, the resonance climbs until 1.44 s and then falls back.
        const double f = 150 * std::pow(40.0, env);
        // Coefficients are refreshed every 16 frames, about 0.36 ms, which saves trigonometry in a
        // slow sweep. Frame 0 is included, so the filters are set before their first sample.
        if (i % 16 == 0) {
            bl.set(Biquad::Bandpass, f, 5.0, s.rate);
            br.set(Biquad::Bandpass, f * 1.06, 5.0, s.rate);
        }
        // The two saws differ by 0.7 Hz, so their fundamentals drift in and out of phase about
        // every 1.4 s.
        const double tone = 0.5 * sawStep(phase, 110, s.rate) + 0.5 * sawStep(phase2, 110.7, s.rate);
        const double src = rng.noise() * 0.7 + tone * 0.6;
        // Moves from -0.9 to 0.9. The channel weights below always add up to 2, starting at 1.9
        // left against 0.1 right and ending the other way round.
        const double pan = -0.9 + 1.8 * x;
        s.addStereo(i, bl.process(src) * env * (1 - pan) * 0.8, br.process(src) * env * (1 + pan) * 0.8);
    }
    Reverb(s.rate, 0.8, 0.3).apply(s, 0.5);
    s.finish();
    return s;
}

Signal riserTension()
{
    const double length = 8.0;
    Signal s(kCinema, 2, length);
    Rng rng(51);
    Biquad noiseBand, toneLowL, toneLowR;
    double p[6] = {};
    // Even entries feed the left channel (1.0, 0.996, 2.006) and odd ones the right (1.004, 2.0,
    // 1.498). Reordering the table therefore changes the stereo image as well as the chord.
    const double detune[6] = {1.0, 1.004, 0.996, 2.0, 2.006, 1.498};
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i), x = t / length;
        if (i % 16 == 0) {
            // Band centre rises from 200 Hz to 8000 Hz. The 1.4 power holds it low for longer than
            // a plain exponential sweep would.
            noiseBand.set(Biquad::Bandpass, 200 * std::pow(40.0, std::pow(x, 1.4)), 1.8, s.rate);
            toneLowL.set(Biquad::Lowpass, 300 * std::pow(30.0, x), 1.2, s.rate);
            toneLowR.set(Biquad::Lowpass, 320 * std::pow(30.0, x), 1.2, s.rate);
        }
        // Climbs two octaves, from 82.4 Hz to 329.6 Hz, slowly at first because x is raised to
        // 1.3.
        const double pitch = 82.4 * std::pow(4.0, std::pow(x, 1.3));
        double l = 0, r = 0;
        for (int k = 0; k < 6; ++k) {
            const double v = sawStep(p[k], pitch * detune[k], s.rate);
            (k % 2 ? r : l) += v;
        }
        // The tremolo speeds up as the riser climbs, the way tension builds in a trailer.
        const double tremRate = 3.0 + 14.0 * x * x;
        const double trem = 0.65 + 0.35 * std::sin(2 * kPi * tremRate * t);
        const double amp = std::pow(x, 1.6);
        // This x² is multiplied by amp again below, so the noise grows as x to the 3.6. Halfway
        // through it has reached only about 8% of its final level while the tone has 33%, which
        // brings the noise in late.
        const double air = noiseBand.process(rng.noise()) * 1.2 * std::pow(x, 2.0);
        s.addStereo(i, (toneLowL.process(l) * 0.22 * trem + air) * amp, (toneLowR.process(r) * 0.22 * trem + air) * amp);
    }
    Reverb(s.rate, 0.7, 0.4).apply(s, 0.3);
    // The loudest moment is at the very end, so the fade-out is kept to 30 ms to leave an abrupt
    // stop without a click.
    s.finish(0.89, 0.05, 0.03);
    return s;
}

Signal reverseSwell()
{
    Signal s(kCinema, 2, 4.0);
    Rng rng(61);
    const double chord[] = {110.0, 164.8, 220.0, 261.6, 329.6};
    Biquad low;
    low.set(Biquad::Lowpass, 2500, 0.7, s.rate);
    // The chord is struck in the first half only. The two empty seconds after it collect the
    // reverb tail, which becomes the swell once reversed.
    for (size_t i = 0; i < size_t(2.0 * s.rate); ++i) {
        const double t = s.time(i);
        double v = 0;
        for (double f : chord)
            v += std::sin(2 * kPi * f * t) * expDecay(t, 2.0) + 0.3 * std::sin(4 * kPi * f * t) * expDecay(t, 0.8);
        v = v * 0.25 + low.process(rng.noise()) * 0.8 * expDecay(t, 0.3);
        s.add(i, v, 0.1 * std::sin(t * 3));
    }
    // The wet level of 2.5 is far above that of the other recipes because the tail is the main
    // sound here, not an addition to it.
    Reverb(s.rate, 0.92, 0.3).apply(s, 2.5);
    // Reversing has to follow the reverb, or the tail would trail after the chord instead of
    // leading into it. It also has to precede finish, whose 0.3 s fade-in is meant for the old
    // tail and whose 8 ms fade-out is meant for the old attack.
    s.reverse();
    s.finish(0.89, 0.3, 0.008);
    return s;
}

Signal riserShort()
{
    Signal s(kStandard, 2, 3.0);
    Rng rng(71);
    OnePole hpL, hpR;
    double carrier = 0, mod = 0;
    for (size_t i = 0; i < s.frames(); ++i) {
        // Progress reaches 1 at 2.9 s, and the loop then stops, leaving 0.1 s for the reverb and
        // the closing fade.
        const double t = s.time(i), x = t / 2.9;
        if (x > 1.0)
            break;
        // Squaring x delays the climb from 300 Hz to 2400 Hz: halfway through, the pitch is only
        // about 505 Hz.
        const double f = 300 * std::pow(8.0, x * x);
        // Phase modulation at 1.5 times the carrier frequency. The depth grows from 0.5 to 3.5
        // radians, so the tone gets brighter as it rises.
        const double m = sineStep(mod, f * 1.5, s.rate) * (0.5 + 3.0 * x);
        // Counts cycles by summing f / rate, which keeps the phase continuous while f changes. It
        // is never wrapped, but stays below 7000 cycles, well within double precision.
        carrier += f / s.rate;
        const double tone = std::sin(2 * kPi * carrier + m);
        // The highpass cutoff falls from 6000 Hz to 1500 Hz, so the noise gains body towards the
        // end.
        const double cut = 6000 - 4500 * x;
        const double amp = x * x;
        s.addStereo(i, amp * (0.5 * tone + 0.6 * hpL.highpass(rng.noise(), cut, s.rate)),
                    amp * (0.5 * tone + 0.6 * hpR.highpass(rng.noise(), cut, s.rate)));
    }
    Reverb(s.rate, 0.5, 0.5).apply(s, 0.3);
    s.finish();
    return s;
}

Signal reverseCymbal()
{
    Signal s(kStandard, 2, 3.0);
    Rng rng(81);
    // The inharmonic square cluster of an analogue cymbal, under bright noise.
    const double partials[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double phase[6] = {};
    Biquad hp1, hp2, peak;
    // The partials are multiplied by 4 below, giving 821 Hz to 3200 Hz. All of those lie under
    // this cutoff, so mainly their upper harmonics get through and the cluster reads as metal
    // rather than as pitches.
    hp1.set(Biquad::Highpass, 5500, 0.7, s.rate);
    hp2.set(Biquad::Highpass, 3000, 0.7, s.rate);
    peak.set(Biquad::Peak, 8000, 1.0, s.rate, 6.0);
    for (size_t i = 0; i < size_t(2.6 * s.rate); ++i) {
        const double t = s.time(i);
        double metal = 0;
        for (int k = 0; k < 6; ++k)
            metal += pulseStep(phase[k], partials[k] * 4.0, s.rate, 0.5);
        const double v = hp1.process(metal * 0.15) + hp2.process(rng.noise() * 0.6);
        s.add(i, peak.process(v) * attackDecay(t, 0.002, 2.4), 0.0);
    }
    Reverb(s.rate, 0.6, 0.2).apply(s, 0.6);
    // Puts the 2 ms attack near the end and the reverb tail at the start. The short fade-out in
    // finish keeps that attack crisp.
    s.reverse();
    s.finish(0.89, 0.2, 0.006);
    return s;
}

Signal impactCinematic()
{
    Signal s(kCinema, 2, 4.0);
    Rng rng(91);
    Biquad crack;
    double sub = 0;
    const std::vector<Mode> metal = {{180, 1.6, 0.5}, {433, 1.3, 0.35}, {871, 1.0, 0.25},
                                     {1290, 0.7, 0.18}, {2010, 0.45, 0.12}, {3150, 0.3, 0.08}};
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        if (i % 16 == 0)
            crack.set(Biquad::Lowpass, 200 + 5000 * std::exp(-t * 18), 0.8, s.rate);
        // The pitch drops from 104 Hz towards 34 Hz and is near 60 Hz after 0.1 s. Driving the
        // sine by 1.6 into the soft clip adds harmonics that keep the low note audible on small
        // speakers.
        const double low = softClip(1.6 * sineStep(sub, 34 + 70 * std::exp(-t * 10), s.rate)) * attackDecay(t, 0.003, 2.6);
        const double hit = crack.process(rng.noise()) * expDecay(t, 0.35);
        s.add(i, low * 0.9 + hit * 1.1);
    }
    strike(s, 0.0, metal, 0.22, -0.2, 2.0);
    // A second, slightly mistuned strike lands 4 ms later on the other side. Pairs such as 180 and
    // 183 Hz beat about three times a second and widen the hit.
    strike(s, 0.004, {{183, 1.5, 0.5}, {441, 1.2, 0.35}, {880, 0.9, 0.2}}, 0.18, 0.3, 2.0);
    Reverb(s.rate, 0.85, 0.4).apply(s, 0.6);
    s.finish();
    return s;
}

Signal boomSub()
{
    Signal s(kCinema, 2, 5.0);
    Rng rng(101);
    OnePole rumble1, rumble2;
    double phase = 0;
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        const double body = softClip(1.8 * sineStep(phase, 27 + 48 * std::exp(-t * 5), s.rate)) * attackDecay(t, 0.006, 4.0);
        // Two one-pole stages in series give a steeper slope than one. They remove most of the
        // noise energy, which the factor of 6 makes up for.
        const double rumble = rumble2.lowpass(rumble1.lowpass(rng.noise(), 140, s.rate), 140, s.rate) * 6.0 * attackDecay(t, 0.02, 3.5);
        const double thump = rng.noise() * expDecay(t, 0.02) * 0.5;
        s.add(i, body + rumble + thump);
    }
    Reverb(s.rate, 0.8, 0.6).apply(s, 0.3);
    s.finish();
    return s;
}

Signal hitMetal()
{
    Signal s(kStandard, 2, 2.5);
    // Modes of a free-free bar: a struck steel pipe rather than a bell.
    const double base = 523.0;
    strike(s, 0.01, {{base, 2.3, 1.0}, {base * 2.756, 1.7, 0.6}, {base * 5.404, 1.1, 0.4},
                     {base * 8.933, 0.7, 0.25}, {base * 13.344, 0.45, 0.15}}, 0.5, -0.15, 2.45);
    // A mistuned copy on the right: 523 Hz against about 524.6 Hz gives a slow beat of roughly 1.6
    // Hz.
    strike(s, 0.01, {{base * 1.003, 2.1, 0.8}, {base * 2.77, 1.5, 0.5}}, 0.3, 0.25, 2.45);
    Rng rng(111);
    OnePole hp;
    // A 10 ms click placed at the same 0.01 s as both strikes. Its envelope uses the loop index,
    // so its time zero is the moment of contact.
    for (size_t i = 0; i < size_t(0.01 * s.rate); ++i)
        s.add(size_t(0.01 * s.rate) + i, hp.highpass(rng.noise(), 3000, s.rate) * expDecay(s.time(i), 0.006));
    Reverb(s.rate, 0.5, 0.5).apply(s, 0.2);
    s.finish();
    return s;
}

Signal punchBody()
{
    Signal s(kStandard, 2, 0.8);
    whoosh(s, 121, 0.0, 0.16, 300, 1500, 0.8, -0.3, 0.0, 1.0, 0.4);
    Rng rng(122);
    Biquad slap;
    slap.set(Biquad::Bandpass, 1800, 0.8, s.rate);
    double phase = 0;
    const size_t hitAt = size_t(0.15 * s.rate);
    // Time t counts from the hit, not from the start of the file. Adding hitAt to the index keeps
    // the bound correct without an unsigned subtraction.
    for (size_t i = 0; i + hitAt < s.frames(); ++i) {
        const double t = s.time(i);
        const double thump = sineStep(phase, 55 + 110 * std::exp(-t * 25), s.rate) * attackDecay(t, 0.002, 0.28);
        const double crack = slap.process(rng.noise()) * expDecay(t, 0.05) * 2.5;
        // Clipping the sum rather than each part lets thump and crack squeeze each other, and
        // limits this layer to ±1 before panning.
        s.add(hitAt + i, softClip(1.5 * (thump + crack)));
    }
    Reverb(s.rate, 0.3, 0.5).apply(s, 0.15);
    s.finish();
    return s;
}

} // namespace

// Appends to the list without clearing it. The recipe functions are handed over, not called, so no
// audio is rendered here.
void addMotionRecipes(std::vector<DemoRecipe> &out)
{
    out.push_back({"whoosh_short.wav", "Whoosh 1 短促掠过", "Dunmere", whooshShort});
    out.push_back({"whoosh_heavy.flac", "Whoosh 2 重低掠过", "Dunmere", whooshHeavy});
    out.push_back({"swoosh_fast.ogg", "Swoosh 快速甩动", "Pixel Arcade", swooshFast});
    out.push_back({"transition_sweep.mp3", "Transition 共振扫频过渡", "Quorl 样例", transitionSweep});
    out.push_back({"riser_tension.wav", "Riser 紧张上升 8 秒", "Dunmere", riserTension});
    out.push_back({"reverse_swell.flac", "Reverse Swell 倒放涌起", "Dunmere", reverseSwell});
    out.push_back({"riser_short.ogg", "Uplifter 短促上升", "Quorl 样例", riserShort});
    out.push_back({"reverse_cymbal.aiff", "Reverse Cymbal 反向镲片", "Quorl 样例", reverseCymbal});
    out.push_back({"impact_cinematic.wav", "Impact 电影感撞击", "Dunmere", impactCinematic});
    out.push_back({"boom_sub.flac", "Boom 低频轰鸣", "Dunmere", boomSub});
    out.push_back({"hit_metal.mp3", "Hit 金属管击打", "Halloway Foley", hitMetal});
    out.push_back({"punch_body.wav", "Punch 重拳击中", "Halloway Foley", punchBody});
}
