/*
 * Collects the recipe groups in a fixed order and supplies the whoosh and oscillator steps they
 * share. The oscillators keep no state: each call advances the caller's phase, so one phase
 * variable must serve one oscillator.
 */
#include "DemoRecipes.h"

#include <cmath>

std::vector<DemoRecipe> demoRecipes()
{
    std::vector<DemoRecipe> all;
    addMotionRecipes(all);
    addInterfaceRecipes(all);
    addFoleyRecipes(all);
    addNatureRecipes(all);
    addDesignRecipes(all);
    return all;
}

void whoosh(Signal &s, uint64_t seed, double start, double length, double lowHz, double highHz,
            double peakAt, double panFrom, double panTo, double q, double gain)
{
    Rng rng(seed);
    Biquad band, body;
    const size_t first = size_t(start * s.rate), count = size_t(length * s.rate);
    for (size_t i = 0; i < count; ++i) {
        const double x = double(i) / count;
        const double env = bump(x, 0.0, peakAt, 1.0);
        if (i % 16 == 0) {
            // The centre moves by ratio, not by difference: from 200 to 3200 Hz, an env of 0.5
            // gives 200 * 16^0.5 = 800 Hz.
            band.set(Biquad::Bandpass, lowHz * std::pow(highHz / lowHz, env), q, s.rate);
            body.set(Biquad::Lowpass, lowHz * 1.5, 0.7, s.rate);
        }
        const double n = rng.noise();
        const double v = (band.process(n) * 1.6 + body.process(n) * 0.35) * env * env;
        s.add(first + i, v * gain, panFrom + (panTo - panFrom) * x);
    }
}

double sawStep(double &phase, double freq, int rate)
{
    phase += freq / rate;
    // Dropping the whole part keeps the fraction, so the wave continues without a jump when a
    // cycle ends.
    phase -= std::floor(phase);
    return 2.0 * phase - 1.0;
}

double pulseStep(double &phase, double freq, int rate, double duty)
{
    phase += freq / rate;
    phase -= std::floor(phase);
    return phase < duty ? 1.0 : -1.0;
}

double sineStep(double &phase, double freq, int rate)
{
    phase += freq / rate;
    phase -= std::floor(phase);
    return std::sin(2.0 * kPi * phase);
}
