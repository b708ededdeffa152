/*
 * Makes short interface, game and cartoon sounds from sines, pulse waves and frequency modulation.
 * tone and chip place one enveloped note at a time into a Signal owned by the caller, which suits
 * melodies at fixed pitches. Recipes whose pitch or timbre moves run their own sample loops and
 * keep a phase between frames. Note positions are given in seconds and turned into frame indices
 * with the signal's rate. finish comes last in each recipe, once the notes and any echo or reverb
 * are in place.
 */
#include "DemoRecipes.h"

#include <cmath>

namespace {

constexpr int kRate = 44100;

// A soft sine tone with a little second harmonic, as interface sounds use.
void tone(Signal &s, double start, double length, double freq, double gain, double pan = 0.0)
{
    const size_t first = size_t(start * s.rate), count = size_t(length * s.rate);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / s.rate;
        // Rises over 4 ms and falls to zero over the last 10 ms, because a hard start or cut would
        // click. On a 15 ms blip the closing fade already begins at 5 ms.
        const double env = std::min(1.0, t / 0.004) * expDecay(t, length * 1.2) * std::min(1.0, (length - t) / 0.01);
        s.add(first + i, gain * env * (std::sin(2 * kPi * freq * t) + 0.15 * std::sin(4 * kPi * freq * t)), pan);
    }
}

// Square-wave note of an 8-bit sound chip.
void chip(Signal &s, double start, double length, double freq, double gain, double duty = 0.5, double decay = 10.0)
{
    double phase = 0;
    const size_t first = size_t(start * s.rate), count = size_t(length * s.rate);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / s.rate;
        // The last factor closes the note over its final 3 ms, however slowly the decay runs.
        s.add(first + i, gain * pulseStep(phase, freq, s.rate, duty) * expDecay(t, decay) * std::min(1.0, (length - t) / 0.003));
    }
}

Signal beepConfirm()
{
    Signal s(kRate, 1, 0.4);
    tone(s, 0.0, 0.09, 880, 0.6);
    // Starts 10 ms after the first note ends, about a fifth higher.
    tone(s, 0.1, 0.22, 1318.5, 0.6);
    s.finish(0.7);
    return s;
}

Signal notificationChime()
{
    Signal s(kRate, 2, 1.6);
    const double notes[2] = {1318.5, 1046.5};
    for (int n = 0; n < 2; ++n) {
        const size_t first = size_t(n * 0.28 * s.rate);
        // Each note runs to the end of the signal, so the first is still ringing when the second
        // enters at 0.28 seconds.
        for (size_t i = 0; i + first < s.frames(); ++i) {
            const double t = s.time(i), c = notes[n];
            // A bright FM attack that mellows into a pure bell tone.
            const double index = 2.2 * std::exp(-t * 7);
            const double v = std::sin(2 * kPi * c * t + index * std::sin(2 * kPi * c * 2.0 * t))
                + 0.25 * std::sin(2 * kPi * c * 2.76 * t) * expDecay(t, 0.3);
            s.add(first + i, 0.5 * v * attackDecay(t, 0.003, 1.1), n ? 0.15 : -0.15);
        }
    }
    Reverb(s.rate, 0.4, 0.5).apply(s, 0.12);
    s.finish(0.75);
    return s;
}

Signal uiError()
{
    Signal s(kRate, 1, 0.7);
    const double freqs[2] = {311.1, 233.1};
    OnePole low;
    for (int n = 0; n < 2; ++n) {
        const size_t first = size_t(n * 0.2 * s.rate), count = size_t(0.18 * s.rate);
        for (size_t i = 0; i < count; ++i) {
            const double t = double(i) / s.rate;
            double v = 0;
            // Odd harmonics at 1/h approximate a square wave. Stopping at the ninth keeps the
            // highest partial at about 2800 Hz, far below half the sample rate.
            for (int h = 1; h <= 9; h += 2)
                v += std::sin(2 * kPi * freqs[n] * h * t) / h;
            s.add(first + i, low.lowpass(v, 2500, s.rate) * std::min(1.0, t / 0.004) * std::min(1.0, (0.18 - t) / 0.02));
        }
    }
    s.finish(0.4);
    return s;
}

Signal glitchDigital()
{
    Signal s(kRate, 2, 2.0);
    Rng rng(201);
    size_t at = size_t(0.02 * s.rate);
    std::vector<float> last;
    // Lays pieces end to end: at moves on by each piece's own length, and no new piece starts in
    // the last 0.1 seconds.
    while (at < s.frames() - size_t(0.1 * s.rate)) {
        const size_t length = size_t(rng.range(0.025, 0.14) * s.rate);
        const int kind = int(rng.uniform() * 5);
        const double pan = rng.range(-0.8, 0.8);
        std::vector<float> piece(length, 0.0f);
        double phase = 0, held = 0;
        // The exponent is cut to a whole number first, so crush is a power of two such as 4 or 16.
        // With 4, noise is rounded to steps of a quarter.
        const double freq = rng.range(180, 3200), crush = std::pow(2.0, int(rng.range(2, 6)));
        const int hold = int(rng.range(4, 40));
        for (size_t i = 0; i < length; ++i) {
            double v = 0;
            switch (kind) {
            case 0: // square tone through a sample-rate reducer
                // The oscillator advances once per hold frames, so it is given the rate divided by
                // hold to keep its pitch. A hold of 10 steps it at 4410 Hz and repeats each value
                // ten times.
                if (i % size_t(hold) == 0)
                    held = pulseStep(phase, freq, s.rate / hold, 0.5);
                v = held * 0.6;
                break;
            case 1: // bit-crushed noise
                v = std::round(rng.noise() * crush) / crush * 0.7;
                break;
            case 2: // stutter the previous piece
                // Loops the first 18 ms of the stored piece, 793 frames at 44.1 kHz. The empty
                // check comes first because a modulo by zero is undefined.
                v = last.empty() ? 0.0 : last[i % std::min(last.size(), size_t(0.018 * s.rate))];
                break;
            case 3: // descending data chirp
                v = std::sin(2 * kPi * phase) * 0.7;
                // The frequency falls in a straight line to about a fifth of its starting value by
                // the end of the piece.
                phase += freq * (1.0 - double(i) / length * 0.8) / s.rate;
                break;
            default: // silence between bursts
                break;
            }
            piece[i] = float(v);
        }
        // Ramps 30 frames in and out at the piece's edges, so that cuts between unrelated
        // waveforms do not click.
        for (size_t i = 0; i < length; ++i)
            s.add(at + i, piece[i] * std::min(1.0, std::min(i, length - i) / 30.0), pan);
        // Silent gaps are not stored, so a stutter after one repeats the piece before the gap.
        if (kind != 4)
            last = piece;
        at += length;
    }
    s.finish(0.5);
    return s;
}

Signal dataBlips()
{
    Signal s(kRate, 2, 2.5);
    Rng rng(211);
    const double scale[] = {1046.5, 1174.7, 1568.0, 1760.0, 2093.0, 2349.3, 3136.0, 3520.0};
    // Blips start 35 to 90 ms apart and last up to 40 ms, so neighbours can overlap slightly. The
    // latest ends before 2.4 seconds, inside the signal.
    for (double t = 0.03; t < 2.35; t += rng.range(0.035, 0.09)) {
        const double f = scale[int(rng.uniform() * 8)];
        tone(s, t, rng.range(0.015, 0.04), f, rng.range(0.2, 0.5), rng.range(-0.6, 0.6));
    }
    s.finish(0.7);
    return s;
}

Signal cartoonBoing()
{
    Signal s(kRate, 1, 1.3);
    double phase = 0;
    Biquad twang;
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        // A door-stop spring: the pitch wobbles fast and settles while the tone rings out.
        const double wobble = std::sin(2 * kPi * 9.5 * t) * std::exp(-t * 2.2);
        // Starts at 130 * 1.6 = 208 Hz, as the wobble is 0 at that moment. Both bends then die
        // away and the pitch settles at 130 Hz.
        const double f = 130 * (1.0 + 0.45 * wobble) * (1.0 + 0.6 * std::exp(-t * 25));
        if (i % 16 == 0)
            twang.set(Biquad::Bandpass, 900 + 700 * wobble, 3.0, s.rate);
        // Must run before the sine below, which reads the phase advanced here and so stays locked
        // to the pulse wave.
        const double src = pulseStep(phase, f, s.rate, 0.3);
        s.add(i, (twang.process(src) * 1.5 + 0.3 * std::sin(2 * kPi * phase)) * attackDecay(t, 0.004, 1.2));
    }
    s.finish(0.8);
    return s;
}

Signal gameCoin()
{
    Signal s(kRate, 1, 0.6);
    chip(s, 0.0, 0.075, 987.8, 0.5, 0.5, 5.0);
    // Takes over exactly where the first note ends, a fourth higher.
    chip(s, 0.075, 0.5, 1318.5, 0.5, 0.5, 0.5);
    s.finish(0.45);
    return s;
}

Signal gameJump()
{
    Signal s(kRate, 1, 0.45);
    double phase = 0;
    for (size_t i = 0; i < size_t(0.4 * s.rate); ++i) {
        const double t = s.time(i);
        // Climbs by equal ratios from 170 to 765 Hz in 0.24 seconds, passing about 361 Hz halfway,
        // then holds there.
        const double f = 170 * std::pow(4.5, std::min(1.0, t / 0.24));
        s.add(i, 0.5 * pulseStep(phase, f, s.rate, 0.25) * expDecay(t, 0.5) * std::min(1.0, (0.4 - t) / 0.01));
    }
    s.finish(0.6);
    return s;
}

Signal gamePowerUp()
{
    Signal s(kRate, 2, 1.3);
    const double run[] = {523.3, 659.3, 784.0, 1046.5, 659.3, 784.0, 1046.5, 1318.5, 784.0, 1046.5, 1318.5, 1568.0};
    // Twelve notes of 60 ms fill 0.72 seconds, which is where the long final note starts.
    for (int n = 0; n < 12; ++n)
        chip(s, n * 0.06, 0.06, run[n], 0.4, 0.5, 2.0);
    chip(s, 0.72, 0.45, 2093.0, 0.35, 0.5, 0.5);
    // Mixing from a copy keeps the source free of the echo being added. The 0.12 second delay
    // equals two notes of the run, and the final note's repeat ends at 1.29, just inside the
    // signal.
    Signal echo = s;
    s.mix(echo, 0.35, size_t(0.12 * s.rate));
    s.finish(0.4);
    return s;
}

Signal gameLaser()
{
    Signal s(kRate, 1, 0.45);
    double phase = 0, mod = 0;
    for (size_t i = 0; i < s.frames(); ++i) {
        const double t = s.time(i);
        const double f = 180 + 2200 * std::exp(-t * 14);
        // The modulator follows at half the current pitch, so the timbre holds together while the
        // pitch falls from 2380 Hz towards 180 Hz.
        const double v = std::sin(2 * kPi * phase + 1.5 * sineStep(mod, f * 0.5, s.rate));
        phase += f / s.rate;
        phase -= std::floor(phase);
        s.add(i, (0.6 * v + 0.25 * (phase < 0.5 ? 1 : -1)) * attackDecay(t, 0.002, 0.4));
    }
    s.finish(0.65);
    return s;
}

} // namespace

void addInterfaceRecipes(std::vector<DemoRecipe> &out)
{
    out.push_back({"ui_beep_confirm.wav", "UI Beep 确认", "Pixel Arcade", beepConfirm});
    out.push_back({"notification_chime.ogg", "Notification 提示音 叮咚", "Quorl 样例", notificationChime});
    out.push_back({"ui_error.aiff", "UI Error 错误提示", "Pixel Arcade", uiError});
    out.push_back({"glitch_digital.wav", "Glitch 数字故障", "Dunmere", glitchDigital});
    out.push_back({"data_blips.mp3", "Data Blips 数据滴答", "Quorl 样例", dataBlips});
    out.push_back({"cartoon_boing.wav", "Cartoon Boing 弹簧", "Pixel Arcade", cartoonBoing});
    out.push_back({"game_coin.wav", "Game Coin 拾取金币", "Pixel Arcade", gameCoin});
    out.push_back({"game_jump.mp3", "Game Jump 跳跃", "Pixel Arcade", gameJump});
    out.push_back({"game_powerup.ogg", "Power Up 能量强化", "Pixel Arcade", gamePowerUp});
    out.push_back({"game_laser.aiff", "Laser 激光射击", "Pixel Arcade", gameLaser});
}
