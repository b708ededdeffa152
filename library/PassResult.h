#pragma once

#include "AudioState.h"
#include "ScanOutput.h"
#include "ScanRequest.h"

#include <QList>

// What a finished scan pass hands back to the main thread.
struct PassResult {
    ScanOutput output;
    ScanRequest request;
    // The items the pass started from, and whether its output holds the same ones: compared on the
    // pass's thread, so that the end of a pass does not walk every sound on the main thread.
    QList<Sound> itemsBefore;
    bool itemsAsBefore = false;
};
