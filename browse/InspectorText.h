#pragma once

#include "Sound.h"

#include <QString>
#include <optional>

// The inspector's texts as a function of what it shows: the selected sound, what the last
// action had to say, and the state of the list (an empty library, a query that found nothing).
// The title names the selected sound, or says how to begin; the metadata line says what is
// known of it; the hint line shows its path (the full path as tool tip), or the last action's
// note until another sound is selected.
namespace InspectorText {

// What an action had to say in the hint line.
struct Note {
    enum class Kind {
        playbackFailed,   // the file could not be previewed
        outputMissing,    // `detail`: the note saying the chosen device is not there
        clipFailed,       // `detail`: the clip export's error
        copied,           // `detail`: the path now on the clipboard
        copyFailed,       // the desktop took no clipboard text
    };
    Kind kind = Kind::playbackFailed;
    QString detail;
    bool operator==(const Note &) const = default;
};

// The list behind the inspector.
struct ListState {
    qint64 libraryItems = 0;
    qint64 results = 0;
    qint64 queryWords = 0;
    bool operator==(const ListState &) const = default;
};

struct Input {
    std::optional<Sound> sound;
    // Where the sound's file is found now (Sound::existingPath, asked by the caller).
    QString path;
    std::optional<Note> note;
    ListState list;
    // The home folder, written "~" in the hint line.
    QString home;
};

struct Texts {
    QString title;
    QString metadata;
    QString hint;
    QString hintToolTip;
    bool operator==(const Texts &) const = default;
};

Texts of(const Input &input);

// Category and source, what the scan learnt of the file, then the tags:
// "脚步  ·  Dunmere  ·  0:01.24 · OGG · 44.1 kHz · 立体声  ·  木地板".
QString metadataLine(const Sound &sound);
// A path with the home folder written as "~".
QString abbreviatingHome(const QString &path, const QString &home);

QString playbackFailedText();
QString copyFailedText();

} // namespace InspectorText
