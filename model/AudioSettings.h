#pragma once

#include "ScanRule.h"

#include <QList>
#include <QStringList>
#include <cstdint>

// What the user configured.
struct AudioSettings {
    QStringList folders;          // sorted ascending (code points), unique
    bool watchDownloads = false;
    QList<ScanRule> rules;
    std::int64_t revision = 0;    // raised by one on every saved rule list

    bool operator==(const AudioSettings &) const = default;
};
