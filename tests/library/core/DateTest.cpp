/*
 * Checks two conversions: dateFromUnix, from Unix seconds and nanoseconds to a double counted from
 * 2001-01-01 UTC, and dateToDateTime, from that double to a QDateTime. Each has a case table that
 * feeds one parameterized test body. The tables meet at the extremes: the doubles expected from
 * the largest and smallest second counts come back as dates that must give an invalid QDateTime.
 */
#include "Date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using Seconds = std::numeric_limits<std::int64_t>;

struct UnixCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only ASCII
    // letters and digits.
    const char *name;
    std::int64_t seconds;
    // Not limited to 0..999999999: it may be negative or span the whole int64 range. With
    // 978307199 seconds, -999999999 gives -1 - 0.999999999 = -1.999999999.
    std::int64_t nanoseconds;
    double expected;
};

class DateFromUnixTest : public ::testing::TestWithParam<UnixCase> {};

TEST_P(DateFromUnixTest, ConvertsWithoutOverflow)
{
    const double date = dateFromUnix(GetParam().seconds, GetParam().nanoseconds);
    const double expected = GetParam().expected;
    // Comparing bytes demands the exact bit pattern, so -0.0 for the reference date would fail
    // although it equals 0.0. Hexfloat shows a difference in the last bit that decimal output
    // could round away.
    EXPECT_EQ(std::memcmp(&date, &expected, sizeof date), 0) << std::hexfloat << date << " != " << expected;
}

// Expected values are the exact difference rounded once to a double; near the ends of the range a
// nanosecond fraction is below the double's resolution and leaves the value as it is.
INSTANTIATE_TEST_SUITE_P(
    Times, DateFromUnixTest,
    ::testing::Values(UnixCase{"referenceDate", 978307200, 0, 0.0},
                      UnixCase{"halfASecondLater", 978307200, 500000000, 0.5},
                      UnixCase{"unixEpoch", 0, 0, -978307200.0},
                      UnixCase{"lastNanosecond", 978307201, 999999999, 1.999999999},
                      UnixCase{"beforeTheReference", 978307199, -999999999, -1.999999999},
                      UnixCase{"ordinaryFile", 1738430656, 123456789, 760123456.1234568},
                      UnixCase{"largestSeconds", Seconds::max(), 0, 9.223372035876469e+18},
                      UnixCase{"largestSecondsAndNanoseconds", Seconds::max(), 999999999, 9.223372035876469e+18},
                      UnixCase{"smallestSeconds", Seconds::min(), 0, -9.223372037833083e+18},
                      UnixCase{"smallestSecondsAndNanoseconds", Seconds::min(), 999999999, -9.223372037833083e+18},
                      UnixCase{"smallestWithoutCarry", Seconds::min() + 978307200, 0, -9.223372036854776e+18},
                      UnixCase{"justPastTheSmallestDifference", Seconds::min() + 978307199, 0,
                               -9.223372036854776e+18},
                      UnixCase{"extremeNanoseconds", 978307200, Seconds::max(), 9223372036.854776},
                      UnixCase{"extremeNegativeNanoseconds", 978307200, Seconds::min(), -9223372036.854776}),
    [](const auto &info) { return std::string(info.param.name); });

struct DisplayCase {
    const char *name;
    double date;
    const char *iso;  // empty: no valid date-time
};

class DateToDateTimeTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DateToDateTimeTest, GivesTheTimeOrAnInvalidValue)
{
    const QDateTime shown = dateToDateTime(GetParam().date);
    // The pointer is read without a null check, so a case without a valid date needs "" here, not
    // nullptr.
    if (*GetParam().iso == '\0') {
        EXPECT_FALSE(shown.isValid()) << shown.toString(Qt::ISODate).toStdString();
    } else {
        // The final Z in the expected text requires a result in UTC, whatever the machine's time
        // zone, and the fraction has three digits: 1.5 gives 00:00:01.500Z.
        EXPECT_EQ(shown.toString(Qt::ISODateWithMs), QString::fromLatin1(GetParam().iso));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DateToDateTimeTest,
    ::testing::Values(DisplayCase{"reference", 0.0, "2001-01-01T00:00:00.000Z"},
                      DisplayCase{"oneAndAHalf", 1.5, "2001-01-01T00:00:01.500Z"},
                      DisplayCase{"unixEpoch", -978307200.0, "1970-01-01T00:00:00.000Z"},
                      DisplayCase{"farFuture", 9.223372035876469e+18, ""},
                      DisplayCase{"farPast", -9.223372037833083e+18, ""},
                      DisplayCase{"largestDouble", std::numeric_limits<double>::max(), ""},
                      DisplayCase{"lowestDouble", -std::numeric_limits<double>::max(), ""},
                      DisplayCase{"notANumber", std::nan(""), ""},
                      DisplayCase{"infinity", std::numeric_limits<double>::infinity(), ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
