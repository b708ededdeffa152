#pragma once

#include "Date.h"
#include "FileStamp.h"

#include <QHash>
#include <QString>

// Files dated in the future that automatic passes have put off, by path: the stamp each showed
// and when a pass first saw it with that stamp. Such a file's age says nothing about whether it
// is still being written, so it counts as settled once its stamp has held for as long as an
// ordinary file must age. The library keeps this from one pass to the next.
struct FutureSighting {
    FileStamp stamp;
    Date seen = 0;

    bool operator==(const FutureSighting &) const = default;
};

using FutureSightings = QHash<QString, FutureSighting>;
