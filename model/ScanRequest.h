#pragma once

#include "ScanWords.h"

#include <QString>
#include <QStringList>

// What the library hands to a scan pass.
struct ScanRequest {
    QStringList folders;     // absolute folder paths, walked in this order
    ScanTrigger trigger;     // its text is copied into the report
    bool automatic = false;  // made by the Downloads watch rather than the user

    bool operator==(const ScanRequest &) const = default;
};
