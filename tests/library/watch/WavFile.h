#pragma once

#include <QString>

// Writes a short 16-bit PCM mono WAV file whose samples depend on `seed`, so that two files
// written with different seeds never share a digest. Returns false when the file could not be written.
bool writeWav(const QString &path, int seed, int frames = 800);

// Moves a file's modification time `seconds` into the past, as a finished download would look.
bool ageFile(const QString &path, int seconds);
