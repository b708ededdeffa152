#pragma once

#include "FileStamps.h"
#include "PassControl.h"
#include "RecordVerdict.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the walk learns of one folder entry by looking it up: its path, its accepted extension
// (empty when the scan does not take it), its type, whether its path is UTF-8 all the way, and for
// an accepted file its path as text, its stamp and what the records said of it when the pass began.
struct EntryLook {
    QByteArray bytes;
    QString ext;
    unsigned char type = 0;  // a dirent type
    bool valid = false;
    QString path;
    std::optional<StampResult> prefetched;
    std::optional<RecordVerdict> recorded;
};

// The looks at one folder's entries, shared between the walk, which takes them from the front in
// walk order, and a helper, which takes them from the back until the two meet. The walk never
// waits: an entry a helper is still on, it looks up again itself (a helper may have lost its core
// to another program). Looking up has no effects, so looking twice changes nothing.
// The look function must own what it reads (a descriptor of its own, a copy of the listing): a
// helper may still be on an entry after the walk has left the folder.
class ListingLooks {
public:
    using Look = std::function<EntryLook(std::size_t index)>;

    ListingLooks(std::size_t count, Look look);

    // The walk's side: entry `index`'s look. Every entry is taken once, in order.
    EntryLook take(std::size_t index);
    // A helper's side: looks at entries from the last one down until it meets one the walk took,
    // or until the pass is asked to stop.
    void takeFromTheBack(const PassControl &control);

private:
    enum State : int { Free, Helping, Helped, Passed };

    const std::size_t m_count;
    const Look m_look;
    std::vector<EntryLook> m_looks;
    std::unique_ptr<std::atomic<int>[]> m_states;
};
