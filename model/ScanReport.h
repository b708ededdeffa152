#pragma once

#include "Date.h"
#include "ScanLine.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The account of one scan pass.
struct ScanReport {
    static constexpr int maxDetails = 500;

    Date started = 0;
    std::optional<Date> finished;
    QString trigger;
    QStringList folders;
    std::int64_t scanned = 0;
    std::int64_t added = 0;
    std::int64_t updated = 0;
    std::int64_t duplicates = 0;
    std::int64_t unchanged = 0;
    std::int64_t deferred = 0;
    std::int64_t failures = 0;
    QMap<QString, std::int64_t> byCategory;
    QList<ScanLine> details;
    std::int64_t omitted = 0;

    // Records one detail line, keeping at most `maxDetails`: when full, a failure line
    // replaces the newest non-failure line, and every line without a place counts in `omitted`.
    void add(const QString &path, const ScanOutcome &result, const QString &note, bool failure);

    bool operator==(const ScanReport &) const = default;
};
