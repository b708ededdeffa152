#pragma once

#include "ScanRecord.h"
#include "ScanReport.h"
#include "Sound.h"

#include <QHash>
#include <QList>

// What a scan pass hands back: the whole working library after the pass.
struct ScanOutput {
    QList<Sound> items;
    QHash<QString, ScanRecord> records;
    ScanReport report;
    bool retry = false;
};
