#pragma once

#include <QtGlobal>

// The largest magnitude among `count` samples (0 for none); samples that are not numbers are
// passed over. Uses the widest vector instructions the processor has: the waveform and the
// true-peak meter look at every decoded sample.
float samplePeak(const float *samples, qint64 count);
