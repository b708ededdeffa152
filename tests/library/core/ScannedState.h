#pragma once

#include "AudioState.h"

#include <QString>
#include <cstdint>

// A library of `count` scanned sounds named after one word, in one category, with their records:
// the same in every process, so a child process and its test build equal states.
inline AudioState scannedState(int count, const QString &word, const QString &category, std::int64_t firstSize,
                               double stampsPerSecond, std::int64_t revision)
{
    AudioState state;
    state.settings.folders = {QStringLiteral("/音效库")};
    state.items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/音效库/%1/%2_%3.wav").arg(i / 500).arg(word).arg(i);
        state.items.append(Sound{QStringLiteral("ID-%1").arg(i), QStringLiteral("%1_%2").arg(word).arg(i), path,
                                 QStringLiteral("音效库"), category, {word}, {}});
        ScanRecord record;
        record.stamp = FileStamp{firstSize + i, 760000000.0 + i / stampsPerSecond, std::nullopt, {}};
        record.digest = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
        record.revision = revision;
        state.records.insert(path, record);
    }
    return state;
}
