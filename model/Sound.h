#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What a scan learnt about a file's sound. Every member may be unknown: libraries written before
// these were kept, catalog sounds and files that were not inspected since carry none of them.
struct SoundFacts {
    std::optional<double> duration;    // seconds
    QString format;                    // container as shown, e.g. "WAV", "OGG"; empty: unknown
    QString codec;                     // decoder name, e.g. "pcm_s24le", "vorbis"; empty: unknown
    int sampleRate = 0;                // frames per second; 0: unknown
    int channels = 0;                  // 0: unknown
    int bitDepth = 0;                  // bits per sample of integer PCM and lossless codecs; 0: unknown
    std::optional<QString> folder;     // the file's folder relative to its scan folder ("" at its top)
    QString text;                      // embedded metadata text (tags, iXML), bounded; empty: none

    bool operator==(const SoundFacts &) const = default;
};

// One playable item: a catalog sound or a scanned file. A plain value.
struct Sound {
    QString id;
    QString name;
    QString path;
    QString source;
    QString category;
    QStringList tags;
    QStringList alternates;
    SoundFacts facts{};

    // `path` followed by `alternates`.
    QStringList paths() const;
    // The first of `paths()` at which a file-system object exists, else `path`.
    // Asked of the file system every time; nothing is cached.
    QString existingPath() const;

    bool operator==(const Sound &) const = default;
};

// Its members are all relocatable: a list of sounds grows by moving bytes, so a large library's
// list is reallocated in place rather than copied to a second block of the same size.
Q_DECLARE_TYPEINFO(Sound, Q_RELOCATABLE_TYPE);
