#pragma once

#include <QDateTime>
#include <cstdint>

// Points in time are kept as the state file stores them: seconds since
// 2001-01-01 00:00:00 UTC as a double, so that a load and a save are bit-exact.
using Date = double;

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr std::int64_t referenceDateUnixSeconds = 978307200;

inline Date dateFromUnix(std::int64_t seconds, std::int64_t nanoseconds = 0)
{
    return double(seconds - referenceDateUnixSeconds) + double(nanoseconds) / 1e9;
}

inline Date dateNow()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return dateFromUnix(ms / 1000, (ms % 1000) * 1000000);
}

inline QDateTime dateToDateTime(Date date)
{
    return QDateTime::fromMSecsSinceEpoch(qint64((date + double(referenceDateUnixSeconds)) * 1000.0), Qt::UTC);
}
