#include "TimeText.h"

#include <cmath>

namespace TimeText {

QString format(double seconds)
{
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e15)
        seconds = 0;
    long long minutes = static_cast<long long>(seconds) / 60;
    QString rest = QString::asprintf("%05.2f", std::fmod(seconds, 60.0));
    // Seconds just short of a minute round up to a whole one: the minute carries it.
    if (rest.startsWith(QLatin1String("60"))) {
        ++minutes;
        rest = QStringLiteral("00.00");
    }
    return QString::number(minutes) + QLatin1Char(':') + rest;
}

} // namespace TimeText
