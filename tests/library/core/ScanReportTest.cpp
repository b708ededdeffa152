/*
 * Adds lines to a ScanReport and checks what its list keeps once it holds 500. reportWith fills
 * the list with chosen failures, then a test adds one more line and looks at the list and the two
 * counters. At the limit an ordinary line is only counted as omitted, a failure takes the place of
 * the newest line that is no failure, and a failure that finds none leaves the list alone.
 */
#include "ScanReport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString added = QStringLiteral("已收录");
const QString failed = QStringLiteral("失败");

ScanReport reportWith(int lines, const std::function<bool(int)> &isFailure)
{
    ScanReport report;
    for (int i = 0; i < lines; ++i) {
        const bool failure = isFailure(i);
        report.add(QStringLiteral("/f%1").arg(i), failure ? failed : added, QString(), failure);
    }
    return report;
}

TEST(ScanReportTest, AppendsUpToFiveHundredLines)
{
    ScanReport report = reportWith(499, [](int) { return false; });
    report.add(QStringLiteral("/last"), added, QStringLiteral("n"), false);
    EXPECT_EQ(report.details.size(), 500);
    EXPECT_EQ(report.details.last(), (ScanLine{QStringLiteral("/last"), added, QStringLiteral("n")}));
    EXPECT_EQ(report.omitted, 0);
    EXPECT_EQ(report.failures, 0);
}

TEST(ScanReportTest, TheFiveHundredAndFirstOrdinaryLineIsOmitted)
{
    ScanReport report = reportWith(500, [](int) { return false; });
    // The copy keeps its contents when add changes the report, since QList detaches on write.
    const QList<ScanLine> before = report.details;
    report.add(QStringLiteral("/extra"), added, QString(), false);
    EXPECT_EQ(report.details, before);
    EXPECT_EQ(report.omitted, 1);
}

TEST(ScanReportTest, AFailureReplacesTheNewestOrdinaryLineInPlace)
{
    // Lines 0..497 ordinary, 498 ordinary, 499 a failure: line 498 gives way.
    ScanReport report = reportWith(500, [](int i) { return i == 499; });
    report.add(QStringLiteral("/broken"), failed, QStringLiteral("坏"), true);
    ASSERT_EQ(report.details.size(), 500);
    EXPECT_EQ(report.details.at(498), (ScanLine{QStringLiteral("/broken"), failed, QStringLiteral("坏")}));
    EXPECT_EQ(report.details.at(499).path, QStringLiteral("/f499"));
    EXPECT_EQ(report.details.at(497).path, QStringLiteral("/f497"));
    EXPECT_EQ(report.failures, 2);
    EXPECT_EQ(report.omitted, 1);
}

TEST(ScanReportTest, AFailureReplacesALastAddedLine)
{
    ScanReport report = reportWith(500, [](int) { return false; });
    report.add(QStringLiteral("/broken"), failed, QString(), true);
    EXPECT_EQ(report.details.last().path, QStringLiteral("/broken"));
    EXPECT_EQ(report.failures, 1);
    EXPECT_EQ(report.omitted, 1);
}

TEST(ScanReportTest, ALineOfAnUnknownResultIsNoFailure)
{
    // A line loaded from a hand-edited file gives way like any other non-failure line.
    ScanReport report = reportWith(499, [](int) { return true; });
    // Appended straight to the list, so it becomes the 500th line without passing through add or
    // its counters.
    report.details.append(ScanLine{QStringLiteral("/odd"), ScanOutcome(QStringLiteral("人工复核")), QString()});
    report.add(QStringLiteral("/broken"), failed, QString(), true);
    EXPECT_EQ(report.details.last(), (ScanLine{QStringLiteral("/broken"), failed, QString()}));
    EXPECT_EQ(report.omitted, 1);
}

TEST(ScanReportTest, AFailureIntoAllFailuresChangesNoLine)
{
    ScanReport report = reportWith(500, [](int) { return true; });
    const QList<ScanLine> before = report.details;
    report.add(QStringLiteral("/broken"), failed, QString(), true);
    EXPECT_EQ(report.details, before);
    // A failure without a line still counts: 500 kept and 1 omitted.
    EXPECT_EQ(report.failures, 501);
    EXPECT_EQ(report.omitted, 1);
}

TEST(ScanReportTest, FailureFlagCountsEvenBelowTheCap)
{
    ScanReport report;
    report.add(QStringLiteral("/a"), failed, QString(), true);
    report.add(QStringLiteral("/b"), added, QString(), false);
    EXPECT_EQ(report.failures, 1);
    EXPECT_EQ(report.details.size(), 2);
}

} // namespace
