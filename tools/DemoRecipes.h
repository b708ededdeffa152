#pragma once

#include "DemoSynth.h"

#include <functional>
#include <string>
#include <vector>

// One demo sound: the file it is written to (its extension picks the format), the title and
// artist tags it carries, and the recipe that synthesises it.
struct DemoRecipe {
    std::string file;
    std::string title;
    std::string artist;
    std::function<Signal()> make;
};

std::vector<DemoRecipe> demoRecipes();

// Recipe groups, one source file each.
void addMotionRecipes(std::vector<DemoRecipe> &out);    // whooshes, risers, impacts
void addInterfaceRecipes(std::vector<DemoRecipe> &out); // UI sounds, games, cartoon
void addFoleyRecipes(std::vector<DemoRecipe> &out);     // footsteps, cloth, shutter, knocks
void addNatureRecipes(std::vector<DemoRecipe> &out);    // weather, water, birds
void addDesignRecipes(std::vector<DemoRecipe> &out);    // drones, pads, trailer hits, sketches

// Gestures shared by several recipes.
// Air rushing past: noise band-passed around a centre that rises from lowHz to highHz and
// back while the level follows the same bump, panned from panFrom to panTo.
void whoosh(Signal &s, uint64_t seed, double start, double length, double lowHz, double highHz,
            double peakAt, double panFrom, double panTo, double q, double gain = 1.0);
// Naive oscillators on a running phase (0…1); the callers filter what would alias.
double sawStep(double &phase, double freq, int rate);
double pulseStep(double &phase, double freq, int rate, double duty);
double sineStep(double &phase, double freq, int rate);
