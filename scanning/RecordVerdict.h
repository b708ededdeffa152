#pragma once

// What the scan records say of a file whose stamp the walk has just taken: all the pass needs to
// tell an unchanged file without reading it.
struct RecordVerdict {
    bool stampHeld = false;  // a record with this very stamp
    bool current = false;    // …made under the present rules
    bool failed = false;     // …that says the file failed
    bool inSound = false;    // …and the path belongs to a sound (asked only of a current record that did not fail)

    // Unchanged: recorded as it is, under the present rules, and either a sound's path or a failure
    // that an automatic pass does not retry.
    bool unchanged(bool automatic) const { return stampHeld && current && (failed ? automatic : inSound); }
};
