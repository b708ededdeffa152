/*
 * Renders five outdoor ambiences and appends an entry for each to the caller's list. Noise shaped
 * by filters and slow envelopes forms a continuous bed, and rain and birds then have short events
 * added on top at chosen or random times. Within a recipe, one generator usually feeds both the
 * noise and the event choices, so adding a draw or changing a length alters everything random that
 * comes after it. Each recipe ends with finish, which sets the level and the long fades.
 */
#include "DemoRecipes.h"

#include <cmath>

namespace {

constexpr int kRate = 44100;

Signal rainSteady()
{
    Signal s(kRate, 2, 10.0);
    Rng rng(401);
    // Each channel needs its own noise and filter objects, since they remember past samples.
    // Sharing one would blend the left and right histories.
    PinkNoise pl, pr;
    Biquad hpl, hpr, lpl, lpr;
    hpl.set(Biquad::Highpass, 400, 0.7, s.rate);
    hpr.set(Biquad::Highpass, 400, 0.7, s.rate);
    lpl.set(Biquad::Lowpass, 7000, 0.7, s.rate);
    lpr.set(Biquad::Lowpass, 6500, 0.7, s.rate);
    for (size_t i = 0; i < s.frames(); ++i)
        s.addStereo(i, 0.35 * lpl.process(hpl.process(pl.next(rng))), 0.35 * lpr.process(hpr.process(pr.next(rng))));
    // Individual drops on leaves and stone, and a few fat drips from the eaves.
    for (double t = 0.0; t < 9.95; t += -std::log(1.0 - rng.uniform()) / 180.0) {
        const double f = rng.range(2200, 6000), d = rng.range(0.004, 0.012);
        // Squaring the random gain makes most drops faint: half of them fall below 0.0625 out of
        // 0.25. A length of 1.2 decay times stops each drop at about -72 dB, too quiet to click.
        strike(s, t, {{f, d, 1.0}}, 0.25 * std::pow(rng.uniform(), 2), rng.range(-0.9, 0.9), d * 1.2);
    }
    for (double t = 0.3; t < 9.8; t += rng.range(0.25, 0.7)) {
        const double f = rng.range(800, 1500);
        const size_t first = size_t(t * s.rate);
        double phase = 0;
        const double pan = rng.range(-0.6, 0.6), gain = rng.range(0.1, 0.25);
        for (size_t i = 0; i < size_t(0.05 * s.rate); ++i) {
            const double tt = double(i) / s.rate;
            // The pitch rises by up to 60% over the 50 ms drip, for example from 1000 Hz to nearly
            // 1600 Hz, which gives the watery plop.
            s.add(first + i, gain * sineStep(phase, f * (1 + 0.6 * tt / 0.05), s.rate) * attackDecay(tt, 0.001, 0.04), pan);
        }
    }
    s.finish(0.8, 0.3, 0.5);
    return s;
}

Signal windGusts()
{
    Signal s(kRate, 2, 10.0);
    Rng rng(411);
    Drift gustSlow(412, 2.6, s.rate), gustFast(413, 0.7, s.rate);
    Biquad bl, br, wl, rumble;
    for (size_t i = 0; i < s.frames(); ++i) {
        // The weighted sum runs from -0.1 to 1.0, and two middling values of 0.5 give 0.45.
        // Clamping matters beyond the range: a negative gust raised to 1.5 below would be NaN and
        // would spoil the sum.
        const double gust = clamp01(0.7 * gustSlow.next() + 0.4 * gustFast.next() - 0.1);
        if (i % 32 == 0) {
            bl.set(Biquad::Bandpass, 260 + 750 * gust, 0.9, s.rate);
            br.set(Biquad::Bandpass, 290 + 720 * gust, 0.9, s.rate);
            // The very high Q leaves a band under 60 Hz wide, so noise comes out as a wavering
            // whistle that rises from 650 Hz to 1600 Hz with the gust.
            wl.set(Biquad::Bandpass, 650 + 950 * gust, 28.0, s.rate);
            rumble.set(Biquad::Lowpass, 110, 0.7, s.rate);
        }
        const double amp = 0.15 + 0.85 * std::pow(gust, 1.5);
        // A whistle through a gap shows up only in the strongest gusts.
        const double whistle = wl.process(rng.noise()) * 1.6 * std::pow(gust, 3.0);
        // One rumble value goes to both channels, which keeps the lows centred while the main wind
        // noise differs left and right.
        const double low = rumble.process(rng.noise()) * 1.2 * amp;
        s.addStereo(i, bl.process(rng.noise()) * amp + whistle + low, br.process(rng.noise()) * amp + whistle * 0.7 + low);
    }
    s.finish(0.85, 0.8, 1.0);
    return s;
}

Signal wavesShore()
{
    // Kept under ten seconds after the MP3 encoder's padding.
    Signal s(kRate, 2, 9.8);
    Rng rng(421);
    Biquad roarL, roarR, fizzL, fizzR;
    Drift grain(422, 0.03, s.rate);
    fizzL.set(Biquad::Highpass, 2500, 0.7, s.rate);
    fizzR.set(Biquad::Highpass, 2700, 0.7, s.rate);
    // Start times in seconds; each wave crests 2.2 s later, at 0.0, 4.8 and 9.4. The negative
    // start makes the file open on a breaking wave. The 4.5 s swells do not overlap, so swell
    // never exceeds 1.0.
    const double waves[] = {-2.2, 2.6, 7.2};
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        double swell = 0.15, wash = 0;
        for (double w : waves) {
            swell += 0.85 * bump(t, w, w + 2.2, w + 4.5);
            // Foam starts at the crest, ramps up over 0.15 s to avoid a click, and then fades over
            // seconds, so tails of earlier waves add to later ones.
            const double since = t - (w + 2.2);
            if (since > 0)
                wash += expDecay(since, 3.5) * std::min(1.0, since / 0.15);
        }
        if (i % 32 == 0) {
            // The cutoff follows the swell, from 670 Hz between waves to 3050 Hz at a crest, so
            // waves get brighter as well as louder.
            roarL.set(Biquad::Lowpass, 250 + 2800 * swell, 0.7, s.rate);
            roarR.set(Biquad::Lowpass, 270 + 2700 * swell, 0.7, s.rate);
        }
        const double g = 0.5 + grain.next();
        s.addStereo(i, roarL.process(rng.noise()) * (0.3 + swell) + fizzL.process(rng.noise()) * wash * g * 0.5,
                    roarR.process(rng.noise()) * (0.3 + swell) + fizzR.process(rng.noise()) * wash * g * 0.5);
    }
    s.finish(0.85, 0.5, 0.8);
    return s;
}

// Adds one gliding note with a 32 Hz vibrato of ±180 Hz. The envelope starts and ends at zero and
// peaks a fifth of the way in, so notes can be placed anywhere without clicks.
void chirp(Signal &s, double start, double length, double fromHz, double toHz, double gain, double pan)
{
    double phase = 0;
    const size_t first = size_t(start * s.rate), count = size_t(length * s.rate);
    for (size_t i = 0; i < count; ++i) {
        const double x = double(i) / count, t = double(i) / s.rate;
        const double f = fromHz + (toHz - fromHz) * x + 180 * std::sin(2 * kPi * 32 * t);
        const double v = sineStep(phase, f, s.rate);
        s.add(first + i, gain * bump(x, 0.0, 0.2, 1.0) * (v + 0.1 * v * v), pan);
    }
}

Signal birdsMorning()
{
    Signal s(kRate, 2, 8.0);
    Rng rng(431);
    PinkNoise pink;
    OnePole low;
    for (size_t i = 0; i < s.frames(); ++i)
        s.add(i, 0.05 * low.lowpass(pink.next(rng), 900, s.rate), 0.0);
    // One bird sings falling phrases on the left, another trills on the right.
    for (double t = 0.3; t < 7.2; t += rng.range(1.3, 1.9)) {
        // Gives 3 to 5 notes. The longest phrase lasts 0.51 s, shorter than the minimum gap of 1.3
        // s, so phrases never overlap, and the last one ends before the file does.
        const int notes = 3 + int(rng.uniform() * 3);
        for (int n = 0; n < notes; ++n)
            chirp(s, t + n * 0.11, 0.07, 5400 - n * 250, 3300, 0.4, -0.45);
    }
    const double trills[] = {1.1, 3.9, 6.1};
    // Twelve 30 ms notes start every 45 ms, leaving 15 ms of silence between them. Their end pitch
    // creeps up from 4500 Hz to 4940 Hz.
    for (double t : trills)
        for (int n = 0; n < 12; ++n)
            chirp(s, t + n * 0.045, 0.03, 3600, 4500 + n * 40, 0.25, 0.5);
    chirp(s, 2.7, 0.25, 2800, 4200, 0.2, 0.1);
    chirp(s, 5.3, 0.25, 2900, 4300, 0.2, 0.1);
    Reverb(s.rate, 0.5, 0.3).apply(s, 0.2);
    s.finish(0.8, 0.3, 0.6);
    return s;
}

Signal thunderDistant()
{
    Signal s(kRate, 2, 6.0);
    Rng rng(441);
    OnePole a1, a2, b1, b2, crackLow;
    Biquad crackBand;
    crackBand.set(Biquad::Bandpass, 1500, 0.8, s.rate);
    struct Roll { double at, gain, length; };
    std::vector<Roll> rolls = {{0.25, 1.0, 1.6}};
    // Later rolls overlap at random and weaken with time: the factor is 1 at 0.6 s and about 0.26
    // by 4.5 s. The last may run slightly past 6 s, where the long fade-out hides the cut.
    for (double t = 0.6; t < 4.5; t += rng.range(0.25, 0.6))
        rolls.push_back({t, rng.range(0.3, 0.8) * std::exp(-(t - 0.6) * 0.35), rng.range(0.8, 1.6)});
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        double env = 0;
        for (const Roll &r : rolls)
            env += r.gain * bump(t, r.at, r.at + 0.15, r.at + r.length);
        const double rumbleL = a2.lowpass(a1.lowpass(rng.noise(), 180, s.rate), 180, s.rate);
        const double rumbleR = b2.lowpass(b1.lowpass(rng.noise(), 170, s.rate), 170, s.rate);
        // The crack shares its 0.25 s start with the first and loudest roll. Before then the
        // shifted time is negative and attackDecay returns 0.
        const double crack = crackLow.lowpass(crackBand.process(rng.noise()), 2500, s.rate) * attackDecay(t - 0.25, 0.01, 0.6);
        s.addStereo(i, (rumbleL * 5.0 * env + crack * 0.5), (rumbleR * 5.0 * env + crack * 0.45));
    }
    Reverb(s.rate, 0.85, 0.6).apply(s, 0.4);
    s.finish(0.89, 0.05, 0.8);
    return s;
}

} // namespace

// Adds to whatever the list already holds. Each entry carries the function itself, so rendering
// waits until it is called.
void addNatureRecipes(std::vector<DemoRecipe> &out)
{
    out.push_back({"rain_steady.flac", "Rain 屋檐雨声", "Northfield Ambience", rainSteady});
    out.push_back({"wind_gusts.ogg", "Wind 呼啸风声", "Northfield Ambience", windGusts});
    out.push_back({"waves_shore.mp3", "Waves 海浪拍岸", "Northfield Ambience", wavesShore});
    out.push_back({"birds_morning.wav", "Birds 清晨鸟鸣", "Northfield Ambience", birdsMorning});
    out.push_back({"thunder_distant.m4a", "Thunder 远处雷声", "Northfield Ambience", thunderDistant});
}
