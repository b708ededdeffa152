#pragma once

#include "AudioSettings.h"
#include "ScanRecord.h"
#include "ScanReport.h"
#include "Sound.h"

#include <QHash>
#include <QList>
#include <QString>

// The whole persisted library: the content of library.json.
struct AudioState {
    static constexpr int maxReports = 12;

    AudioSettings settings;
    QList<Sound> items;
    QHash<QString, ScanRecord> records;     // keyed by file path
    QList<ScanReport> recentReports;        // newest first

    bool operator==(const AudioState &) const = default;
};
