#pragma once

#include <QDateTime>
#include <cmath>
#include <cstdint>

// Points in time are kept as the state file stores them: seconds since
// 2001-01-01 00:00:00 UTC as a double, so that a load and a save are bit-exact.
using Date = double;

// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr std::int64_t referenceDateUnixSeconds = 978307200;

// Any 64-bit time converts: the difference is taken in 128 bits, so a file dated near either end
// of the range keeps its sign, and ordinary times give the same double as a 64-bit difference.
inline Date dateFromUnix(std::int64_t seconds, std::int64_t nanoseconds = 0)
{
    const __int128 sinceReference = __int128(seconds) - referenceDateUnixSeconds;
    return double(sinceReference) + double(nanoseconds) / 1e9;
}

inline Date dateNow()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    return dateFromUnix(ms / 1000, (ms % 1000) * 1000000);
}

// For display. A date beyond what milliseconds in 64 bits can hold (or not a number) gives an
// invalid QDateTime rather than an out-of-range conversion.
inline QDateTime dateToDateTime(Date date)
{
    const double ms = std::trunc((date + double(referenceDateUnixSeconds)) * 1000.0);
    if (!(ms >= -9223372036854775808.0 && ms < 9223372036854775808.0))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}
