#pragma once

#include "AudioLibrary.h"

#include <QObject>
#include <functional>
#include <memory>

// Calls `notice` once for every statusChanged() of `library`, telling whether a pass's items with
// other sounds came just before it: the one notice the scheduling and save tests count.
inline void followNotices(AudioLibrary &library, std::function<void(bool itemsChanged)> notice)
{
    auto itemsChanged = std::make_shared<bool>(false);
    QObject::connect(&library, &AudioLibrary::itemsReplaced, &library,
                     [itemsChanged](bool contentChanged) { *itemsChanged = contentChanged; });
    QObject::connect(&library, &AudioLibrary::statusChanged, &library,
                     [itemsChanged, notice = std::move(notice)] { notice(std::exchange(*itemsChanged, false)); });
}
