#pragma once

struct Catalog;

// The command-line check of the library's items: which have no file, whether a sample per
// source yields a waveform, which cannot be previewed. Prints its lines on standard output
// and returns the exit status: 0 when no file is missing, else 1. Needs no window; creates
// a core application object when none exists.
int runCatalogCheck(const Catalog &catalog);
