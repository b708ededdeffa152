/*
 * Checks how a length in seconds is written as minutes, a colon and seconds with two decimals. One
 * parameterised test runs over a table of cases, and each case's name becomes part of a test name,
 * so it must be unique and hold only letters, digits and underscores.
 */
#include "TimeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct FormatCase {
    const char *name;
    double seconds;
    const char *text;
};

class TimeFormat : public ::testing::TestWithParam<FormatCase> {};

// Rounding to hundredths has to come before the split into minutes: 59.999 rounds to 60.00 and
// must read 1:00.00, not 0:60.00. Hours are not split off, so 3600 gives 60:00.00. Not-a-number
// and infinity have no minutes to show and are expected as zero.
TEST_P(TimeFormat, MinutesAndTwoDecimalSeconds)
{
    EXPECT_EQ(TimeText::format(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeFormat,
                         ::testing::Values(FormatCase{"zero", 0, "0:00.00"}, FormatCase{"belowTen", 5.25, "0:05.25"},
                                           FormatCase{"overAMinute", 75.5, "1:15.50"},
                                           FormatCase{"anHour", 3600, "60:00.00"},
                                           FormatCase{"fraction", 0.6, "0:00.60"},
                                           FormatCase{"roundsUpWithinAMinute", 9.996, "0:10.00"},
                                           FormatCase{"justShortOfAMinute", 59.994, "0:59.99"},
                                           // The double nearest 59.995 lies just below it.
                                           FormatCase{"nearest59_995", 59.995, "0:59.99"},
                                           FormatCase{"firstToCarry", std::nextafter(59.995, 60.0), "1:00.00"},
                                           FormatCase{"carriesIntoTheMinute", 59.999, "1:00.00"},
                                           FormatCase{"justShortOfTwoMinutes", 119.994, "1:59.99"},
                                           FormatCase{"carriesIntoTheSecondMinute", 119.996, "2:00.00"},
                                           FormatCase{"carriesIntoTheHour", 3599.999, "60:00.00"},
                                           FormatCase{"carriesPastAnHour", 3659.9951, "61:00.00"},
                                           FormatCase{"notANumber", std::nan(""), "0:00.00"},
                                           FormatCase{"infinite", HUGE_VAL, "0:00.00"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
