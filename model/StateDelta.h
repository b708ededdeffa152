#pragma once

#include "AudioState.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// What differs between two states of the library, small enough to append to the store's journal
// for one change instead of writing the whole library.json again.
//
// The two states of a change share almost all their data (Qt's lists and tables are copied by
// reference and detach on the first write), so the comparison looks at where a member lives
// before it looks at its text. Applying the delta to the first state gives a state equal to the
// second, the order of the sounds included.
struct StateDelta {
    // A stretch of a new list: `count` entries of the old list from `from` on, or, when `from` is
    // negative, the new entries in `added`.
    template <typename T>
    struct Run {
        qsizetype from = -1;
        qsizetype count = 0;
        QList<T> added;

        bool operator==(const Run &) const = default;
    };
    // A new list as runs, and the length of the old one it takes entries from.
    template <typename T>
    struct Runs {
        qsizetype before = 0;
        QList<Run<T>> runs;

        bool operator==(const Runs &) const = default;
    };

    std::optional<AudioSettings> settings;
    std::optional<Runs<Sound>> items;
    QList<std::pair<QString, ScanRecord>> recordsSet;   // added or changed, by path
    QStringList recordsRemoved;
    // A pass's report at the front and the oldest gone: one report, not twelve.
    std::optional<Runs<ScanReport>> recentReports;

    bool isEmpty() const
    {
        return !settings && !items && recordsSet.isEmpty() && recordsRemoved.isEmpty() && !recentReports;
    }
    bool operator==(const StateDelta &) const = default;

    // What turns `before` into `after`.
    static StateDelta between(const AudioState &before, const AudioState &after);
    // Turns `state` into the state the delta was taken to. False, with `error` set and `state`
    // left as it was, when the delta does not fit it (a run beyond its sounds, a removed record it
    // does not hold).
    bool applyTo(AudioState &state, QString *error) const;

    // The delta as one compact JSON object whose sounds, records, settings and reports are written
    // as library.json writes them. Empty, with `error` set, when a date is not a finite number.
    QByteArray encode(QString *error) const;
    // Reads what encode() wrote, with library.json's strict decoders.
    static std::optional<StateDelta> decode(const QByteArray &json, QString *error);
};
