#pragma once

#include "ScanWords.h"

#include <QString>

// One detail line of a scan report.
struct ScanLine {
    QString path;
    ScanOutcome result;
    QString note;

    bool operator==(const ScanLine &) const = default;
};
