/*
 * Synthesises the longer ambient and cinematic sounds and registers them for the demo list. Each
 * recipe fills a stereo Signal, by frame or by note, and calls finish last, after any reverb.
 * Phases and filters are declared outside the sample loops because they must carry their state
 * from one frame to the next. Moving filters get new coefficients every 16 or 32 frames instead of
 * on each one. Registration stores the functions themselves, so nothing is synthesised until an
 * entry's make is called.
 */
#include "DemoRecipes.h"

#include <cmath>

namespace {

constexpr int kCinema = 48000;
constexpr int kRate = 44100;

Signal droneDark()
{
    const double length = 10.0;
    Signal s(kCinema, 2, length);
    Rng rng(501);
    // Neighbouring voices are slightly detuned and land on opposite sides, since even indices go
    // left and odd ones right. 55.0 against 55.25 Hz drifts through a full cycle in 4 seconds.
    const double voices[] = {55.0, 55.25, 82.4, 82.7, 110.3, 109.8};
    double phase[6] = {};
    double sub = 0;
    Biquad lowL, lowR, breath;
    Drift breathLevel(502, 1.8, s.rate);
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        if (i % 32 == 0) {
            // The -pi/2 offset starts the sweep at 0, so the left cutoff opens from 180 Hz and
            // reaches 830 Hz after about 5.6 seconds.
            const double sweep = 0.5 + 0.5 * std::sin(2 * kPi * 0.09 * t - kPi / 2);
            lowL.set(Biquad::Lowpass, 180 + 650 * sweep, 2.2, s.rate);
            lowR.set(Biquad::Lowpass, 200 + 600 * sweep, 2.2, s.rate);
            breath.set(Biquad::Bandpass, 400 + 300 * sweep, 1.5, s.rate);
        }
        double l = 0, r = 0;
        for (int k = 0; k < 6; ++k)
            (k % 2 ? r : l) += sawStep(phase[k], voices[k], s.rate);
        const double air = breath.process(rng.noise()) * 0.25 * breathLevel.next();
        // Fades in over the first 2.5 seconds and out over the last 2.5; in between both factors
        // are 1.
        const double env = clamp01(t / 2.5) * clamp01((length - t) / 2.5);
        // Advanced once per frame and used for both sides, which keeps the bass centred. A second
        // call for the right side would double its pitch.
        const double low = 0.35 * sineStep(sub, 55.0, s.rate);
        s.addStereo(i, env * (lowL.process(l) * 0.3 + low + air), env * (lowR.process(r) * 0.3 + low + air));
    }
    Reverb(s.rate, 0.9, 0.5).apply(s, 0.5);
    s.finish(0.85, 0.05, 0.2);
    return s;
}

Signal cinematicHitTrailer()
{
    Signal s(kCinema, 2, 5.0);
    Rng rng(511);
    const double brass[] = {55.0, 110.0, 110.4, 164.8, 220.0, 219.5, 261.6};
    double phase[7] = {};
    double sub = 0;
    Biquad lowL, lowR, crack;
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        if (i % 16 == 0) {
            // The "braaam": the filter bursts open, then closes slowly as the note rings.
            const double open = std::min(1.0, t / 0.08) * std::exp(-t * 0.9);
            // The opening peaks at t = 0.08, where it is exp(-0.072), about 0.93, and puts the
            // left cutoff near 2855 Hz.
            lowL.set(Biquad::Lowpass, 250 + 2800 * open, 1.4, s.rate);
            lowR.set(Biquad::Lowpass, 260 + 2700 * open, 1.4, s.rate);
            crack.set(Biquad::Lowpass, 300 + 6000 * std::exp(-t * 20), 0.8, s.rate);
        }
        double l = 0, r = 0;
        for (int k = 0; k < 7; ++k)
            (k % 2 ? r : l) += sawStep(phase[k], brass[k], s.rate);
        const double amp = attackDecay(t, 0.03, 3.8);
        // The pitch drops from 92 Hz towards 32 Hz; after 0.1 seconds it is about 56 Hz. Stepping
        // a phase keeps the wave continuous while the frequency moves.
        const double boom = softClip(1.7 * sineStep(sub, 32 + 60 * std::exp(-t * 9), s.rate)) * attackDecay(t, 0.003, 2.2);
        const double hit = crack.process(rng.noise()) * expDecay(t, 0.3);
        s.addStereo(i, softClip(1.4 * lowL.process(l) * 0.35) * amp + boom * 0.8 + hit,
                    softClip(1.4 * lowR.process(r) * 0.35) * amp + boom * 0.8 + hit);
    }
    Reverb(s.rate, 0.9, 0.4).apply(s, 0.6);
    s.finish();
    return s;
}

Signal scifiPulse()
{
    Signal s(kRate, 2, 5.0);
    Biquad band;
    double carrier = 0, mod = 0;
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        // Time since the latest pulse, with eight pulses a second: t = 0.30 gives 0.05.
        const double beat = std::fmod(t, 0.125);
        const double gate = attackDecay(beat, 0.003, 0.09);
        const double index = 1.5 + 1.5 * std::sin(2 * kPi * 0.4 * t);
        if (i % 16 == 0)
            band.set(Biquad::Bandpass, 700 + 2500 * (0.5 + 0.5 * std::sin(2 * kPi * 0.25 * t)), 2.0, s.rate);
        const double sub = sineStep(carrier, 220, s.rate);
        // Called only to advance mod; the modulator's sine is taken from that phase in the next
        // line. At 330 against 220 Hz, it runs at 1.5 times the carrier.
        sineStep(mod, 330, s.rate);
        const double fm = std::sin(2 * kPi * carrier + index * std::sin(2 * kPi * mod));
        // Full level until 4.2 seconds and silent from 4.6, which leaves room at the end for the
        // echoes.
        s.add(i, band.process(fm * 0.8 + sub * 0.2) * gate * clamp01((4.6 - t) / 0.4) * 1.5, 0.0);
    }
    // Ping-pong echo at a dotted eighth.
    Signal echo = s;
    const size_t delay = size_t(0.1875 * s.rate);
    // Starts at delay so that i - delay cannot wrap below zero. The loop reads samples that
    // already hold earlier echoes, so repeats go on by themselves, at 0.45, then about 0.2 of the
    // source.
    for (size_t i = delay; i < s.frames(); ++i) {
        echo.left[i] += float(0.45 * echo.right[i - delay]);
        echo.right[i] += float(0.45 * echo.left[i - delay]);
    }
    Reverb(echo.rate, 0.5, 0.5).apply(echo, 0.2);
    echo.finish();
    return echo;
}

Signal shimmerPad()
{
    const double length = 8.0;
    Signal s(kRate, 2, length);
    Rng rng(531);
    const double chord[] = {261.6, 329.6, 392.0, 523.3, 587.3, 784.0};
    // The right oscillators start at scattered phases while the left ones start at 0, so the two
    // sides do not move in step.
    double vibrato[6] = {}, left[6] = {}, right[6] = {0.1, 0.3, 0.5, 0.7, 0.2, 0.9};
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        const double env = clamp01(t / 2.5) * clamp01((length - t) / 2.0);
        double l = 0, r = 0;
        for (int k = 0; k < 6; ++k) {
            // Each voice wavers by 0.3 percent at its own speed, from 4.5 Hz for the first to 6.0
            // Hz for the last. One value serves both sides, so the right stays 1.002 times the
            // left.
            const double vib = 1.0 + 0.003 * sineStep(vibrato[k], 4.5 + k * 0.3, s.rate);
            l += sineStep(left[k], chord[k] * vib, s.rate) / (k + 2);
            r += sineStep(right[k], chord[k] * 1.002 * vib, s.rate) / (k + 2);
        }
        s.addStereo(i, l * env * 0.5, r * env * 0.5);
    }
    // Glints: short high bells scattered over the pad.
    for (double t = 0.8; t < 6.8; t += rng.range(0.15, 0.45)) {
        // Two octaves above a chord note, for example 261.6 to 1046.4 Hz. The index stays inside
        // the six notes as long as uniform() returns less than 1.
        const double f = chord[int(rng.uniform() * 6)] * 4.0;
        strike(s, t, {{f, 0.5, 1.0}, {f * 2.01, 0.25, 0.3}}, 0.08, rng.range(-0.8, 0.8), 0.5);
    }
    Reverb(s.rate, 0.92, 0.3).apply(s, 0.7);
    s.finish(0.8, 0.05, 0.3);
    return s;
}

Signal roomTone()
{
    Signal s(kRate, 2, 5.0);
    Rng rng(541);
    PinkNoise pl, pr;
    OnePole ll, lr;
    Biquad car;
    car.set(Biquad::Lowpass, 300, 0.7, s.rate);
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        const double hum = 0.03 * std::sin(2 * kPi * 50 * t) + 0.015 * std::sin(2 * kPi * 100 * t);
        // One noise source feeds both sides, a little weaker on the right, while the background
        // hiss below has its own generator and filter for each side.
        const double passing = car.process(rng.noise()) * 0.6 * bump(t, 1.0, 2.6, 4.2);
        s.addStereo(i, 0.3 * ll.lowpass(pl.next(rng), 700, s.rate) + hum + passing,
                    0.3 * lr.lowpass(pr.next(rng), 650, s.rate) + hum + passing * 0.8);
    }
    s.finish(0.35, 0.2, 0.3);
    return s;
}

Signal kalimbaSketch()
{
    Signal s(kRate, 2, 4.5);
    const double melody[] = {523.3, 659.3, 784.0, 880.0, 784.0, 659.3, 587.3, 523.3};
    for (int n = 0; n < 8; ++n) {
        // Notes start 0.42 seconds apart, so the eighth begins at 3.04 and has almost 1.5 seconds
        // left to ring. The pan below cycles through -0.3, 0 and 0.3.
        const double f = melody[n];
        // A tine's strong fundamental with the brief inharmonic clank of its overtones.
        strike(s, 0.1 + n * 0.42, {{f, 1.6, 1.0}, {f * 5.4, 0.25, 0.25}, {f * 12.1, 0.08, 0.1}}, 0.35, (n % 3 - 1) * 0.3, 1.6);
    }
    Reverb(s.rate, 0.6, 0.4).apply(s, 0.25);
    s.finish(0.8);
    return s;
}

} // namespace

void addDesignRecipes(std::vector<DemoRecipe> &out)
{
    out.push_back({"drone_dark.flac", "Drone 暗色氛围铺底", "Dunmere", droneDark});
    out.push_back({"cinematic_hit_trailer.wav", "Cinematic Hit 预告片重音", "Dunmere", cinematicHitTrailer});
    out.push_back({"scifi_pulse.ogg", "Sci-Fi Pulse 科幻脉冲", "Quorl 样例", scifiPulse});
    out.push_back({"shimmer_pad.m4a", "Shimmer Pad 闪烁音色", "Quorl 样例", shimmerPad});
    out.push_back({"room_tone.wav", "Room Tone 房间底噪 未整理", "Quorl 样例", roomTone});
    out.push_back({"kalimba_sketch.flac", "Kalimba Sketch 拇指琴小样", "Quorl 样例", kalimbaSketch});
}
