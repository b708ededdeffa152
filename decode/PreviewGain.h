#pragma once

#include <optional>

// The loudness every preview is brought to when level matching is on, in LUFS.
constexpr double kPreviewLoudnessTarget = -20.0;
// No preview's true peak is raised above this, in dBTP.
constexpr double kPreviewPeakCeiling = -1.0;
// No preview is raised by more than this, in dB: a sound that needs more is below -44 LUFS,
// mostly noise floor, and a level that is wrong (a damaged or hand-made cache line) must not be
// able to play a sound at full blast.
constexpr double kPreviewGainCeilingDb = 24.0;

// The linear gain that plays a sound of integrated `loudness` (LUFS) at kPreviewLoudnessTarget,
// lowered where needed so that its `truePeak` (dBTP) plus the gain stays at or below
// kPreviewPeakCeiling. 1 when the loudness is unknown (silence, not measured, not finite); with
// a loudness but no true peak the gain only ever lowers the level. Never above
// kPreviewGainCeilingDb.
double previewGain(std::optional<double> loudness, std::optional<double> truePeak);
