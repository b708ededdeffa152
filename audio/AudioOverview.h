#pragma once

#include <QString>
#include <optional>
#include <vector>

// Duration and a coarse peak envelope of an audio file.
struct AudioOverview {
    double duration = 0;
    std::vector<float> peaks;   // `bars` entries, or empty (too long or unreadable)
};

// Decodes the file once; nothing when it cannot be opened or reports no frames or rate.
// Blocking and stateless: call it off the main thread.
std::optional<AudioOverview> audioOverview(const QString &path, int bars = 280);
