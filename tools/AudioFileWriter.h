#pragma once

#include "DemoSynth.h"

#include <string>

// Encodes a signal with FFmpeg into the container its file extension names
// (wav, flac, ogg, mp3, aiff, m4a), with title and artist tags.
class AudioFileWriter {
public:
    // Returns an empty string on success, else what went wrong.
    static std::string write(const Signal &signal, const std::string &path,
                             const std::string &title, const std::string &artist);
};
