#pragma once

#include "AudioPlayer.h"
#include "ManualClock.h"

#include <memory>

// A player of `path` that plays into nothing at the pace of `clock`; nothing (with the reason in
// `error`) when the file does not open.
inline std::unique_ptr<AudioPlayer> silentPlayer(const QString &path, const ManualClock &clock,
                                                 QString *error = nullptr)
{
    AudioPlayer::Options options;
    options.useDevice = false;
    options.clock = clock.function();
    return AudioPlayer::create(path, options, error);
}
