#pragma once

#include <QtGlobal>
#include <vector>

// A block of decoded audio: one float array per channel (planar), `frameLength` valid frames.
struct AudioBuffer {
    AudioBuffer() = default;
    AudioBuffer(int channelCount, qint64 frameCapacity)
        : channels(size_t(qMax(channelCount, 0)), std::vector<float>(size_t(qMax<qint64>(frameCapacity, 0)))),
          capacity(qMax<qint64>(frameCapacity, 0))
    {
    }

    std::vector<std::vector<float>> channels;
    qint64 capacity = 0;
    qint64 frameLength = 0;
};
