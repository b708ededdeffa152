#pragma once

#include <QString>
#include <optional>

// What opening a file for a preview tells about it besides that it plays: what the scan keeps
// of each file for the list, the inspector and the search. Every member may be unknown.
struct AudioFacts {
    double seconds = 0;  // the length the container states (exact for PCM and FLAC); 0: unknown
    QString format;      // the container as users name it: "WAV", "AIFF", "OGG", "M4A"…
    QString codec;       // FFmpeg's name of the coding, e.g. "pcm_s24le", "vorbis"
    int sampleRate = 0;
    int channels = 0;
    int bitDepth = 0;    // bits of each integer sample of lossless audio; 0 for float and lossy
    QString tags;        // the embedded tags as metadata() gives them (at most 80 items)
    QString ixml;        // the USER fields of a WAV/BWF file's iXML chunk, bounded

    bool operator==(const AudioFacts &) const = default;
};

// The preview check (canPreview) and the facts, from one open of the file: nothing when the file
// cannot be previewed. Any thread.
std::optional<AudioFacts> previewFacts(const QString &path);

// The text of the facts' tags and iXML fields together, at most `limit` characters: the iXML
// fields (which carry the descriptions libraries write) keep their room, the tags fill the rest.
QString factsText(const AudioFacts &facts, qsizetype limit);
