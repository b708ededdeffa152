#pragma once

// The preview toggles the user leaves on or off, kept in the user defaults beside the
// favourites (keys `autoPlay` and `levelMatch`; both off until first switched on).
namespace PreviewSettings {
bool autoPlay();
void setAutoPlay(bool on);
bool levelMatch();
void setLevelMatch(bool on);
} // namespace PreviewSettings
