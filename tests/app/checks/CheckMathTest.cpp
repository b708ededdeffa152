/*
 * Pins down the colour and icon arithmetic that the scripted checks rely on: relative luminance,
 * contrast ratio, the sampling of four icon points, and the tolerant comparison of two sample
 * lists. Contrast builds on luminance, so a failure in both points to luminance first. Sample
 * lists are flat, four numbers per point in the order red, green, blue, alpha, which is the form
 * that matches() compares.
 */
#include "CheckMath.h"
#include <cmath>

#include <gtest/gtest.h>

#include <QImage>

using namespace CheckMath;

namespace {

struct ContrastCase {
    const char *name;
    QColor a;
    QColor b;
    double ratio;
};

class ContrastTest : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(ContrastTest, RatioIsSymmetric)
{
    // The tolerance of 0.005 lets the table give ratios to two or three decimals.
    const ContrastCase &c = GetParam();
    EXPECT_NEAR(contrast(c.a, c.b), c.ratio, 0.005);
    // The lighter colour must be found by luminance, not by argument position, or swapping the two
    // would give the inverse ratio.
    EXPECT_DOUBLE_EQ(contrast(c.a, c.b), contrast(c.b, c.a));
}

// Black on white is (1 + 0.05) / (0 + 0.05) = 21, the largest ratio possible; equal colours give
// 1, the smallest.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ContrastTest,
    ::testing::Values(ContrastCase{"BlackWhite", Qt::black, Qt::white, 21.0},
                      ContrastCase{"EqualColours", QColor(0x30, 0x3A, 0x60), QColor(0x30, 0x3A, 0x60), 1.0},
                      ContrastCase{"GreyOnWhite", QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
                      // The light search selection: white text on #26449C.
                      ContrastCase{"LightSearchSelection", Qt::white, QColor(0x26, 0x44, 0x9C), 8.789},
                      // The transparency of a colour plays no part.
                      ContrastCase{"AlphaIgnored", QColor(0, 0, 0, 10), Qt::white, 21.0}),
    [](const auto &info) { return std::string(info.param.name); });

// The curve is linear for dark channels and a power above the knee, so 10/255 = 0.0392 and 11/255
// = 0.0431 test the two sides of it with neighbouring values.
TEST(Luminance, FollowsTheTwoPiecesOfTheSrgbCurve)
{
    EXPECT_DOUBLE_EQ(luminance(Qt::black), 0.0);
    EXPECT_NEAR(luminance(Qt::white), 1.0, 1e-12);
    // 10/255 lies below the 0.04045 knee and is scaled linearly.
    EXPECT_NEAR(luminance(QColor(10, 10, 10)), (10.0 / 255.0) / 12.92, 1e-9);
    // 11/255 lies above it and goes through the power curve.
    EXPECT_NEAR(luminance(QColor(11, 11, 11)), std::pow((11.0 / 255.0 + 0.055) / 1.055, 2.4), 1e-9);
    // Channel weights.
    EXPECT_NEAR(luminance(Qt::red), 0.2126, 1e-6);
    // The three weights add up to 1, which is why white reaches a luminance of 1.
    EXPECT_NEAR(luminance(Qt::green), 0.7152, 1e-6);
    EXPECT_NEAR(luminance(Qt::blue), 0.0722, 1e-6);
    // Colours held in other models are converted first.
    EXPECT_NEAR(luminance(QColor::fromHsv(0, 0, 255)), 1.0, 1e-9);
}

TEST(IconSamples, NullImageGivesNothing)
{
    // An empty list, not sixteen zeros, stands for a missing icon, so it cannot be taken for a
    // black or transparent one.
    EXPECT_TRUE(iconSamples(QImage()).isEmpty());
}

TEST(IconSamples, OpaqueWhiteGivesFourWhitePoints)
{
    QImage white(64, 64, QImage::Format_ARGB32);
    white.fill(Qt::white);
    // Four points of four components make 16 numbers.
    const QList<int> expected{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(iconSamples(white), expected);
}

TEST(IconSamples, ReadsTheFourPointsInOrderFromTheTopRow)
{
    // 100 x 100: the points are (24, 50), (50, 45), (70, 50), (51, 22) with y from the top.
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    // Each point has its own colour on a black ground, so swapped coordinates, a wrong order or a
    // flipped image would change the list. (24, 50) read as (50, 24), for example, would be black.
    image.setPixelColor(24, 50, QColor(255, 0, 0));
    image.setPixelColor(50, 45, QColor(0, 255, 0));
    image.setPixelColor(70, 50, QColor(0, 0, 255));
    // A partial alpha shows that the fourth number is read from the pixel and not assumed to be
    // 255.
    image.setPixelColor(51, 22, QColor(10, 20, 30, 128));
    const QList<int> expected{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 128};
    EXPECT_EQ(iconSamples(image), expected);
}

TEST(IconSamples, TruncatesFractionalPixelPositions)
{
    // 10 x 10: 2.4 -> 2, 4.5 -> 4, 7.0 -> 7, 5.1 -> 5, 2.2 -> 2.
    QImage image(10, 10, QImage::Format_RGB32);
    // This format carries no alpha, so every point reports 255.
    image.fill(Qt::black);
    image.setPixelColor(2, 5, QColor(1, 1, 1));
    // Rounding 4.5 up would read row 5 here and find black instead of this pixel.
    image.setPixelColor(5, 4, QColor(2, 2, 2));
    image.setPixelColor(7, 5, QColor(3, 3, 3));
    image.setPixelColor(5, 2, QColor(4, 4, 4));
    const QList<int> expected{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255};
    EXPECT_EQ(iconSamples(image), expected);
}

TEST(IconSamples, PremultipliedPixelsAreReadStraight)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    // At alpha 51 the stored channels are scaled down to 255 * 51 / 255 = 51; the samples must
    // undo that and give 255 again.
    image.fill(QColor(255, 255, 255, 51));
    const QList<int> samples = iconSamples(image);
    ASSERT_EQ(samples.size(), 16);
    EXPECT_EQ(samples.mid(0, 4), (QList<int>{255, 255, 255, 51}));
}

// One pair of sample lists and the verdict expected for it; the name becomes the suffix of the
// test.
struct MatchCase {
    const char *name;
    QList<int> a;
    QList<int> b;
    bool expected;
};

class MatchesTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchesTest, ComparesComponentwise)
{
    EXPECT_EQ(matches(GetParam().a, GetParam().b), GetParam().expected);
}

// Components may differ by up to 6 in either direction, and one component beyond that fails the
// whole list. Two empty lists do not match although they are equal, so two missing icons never
// pass as the same icon.
INSTANTIATE_TEST_SUITE_P(
    Lists, MatchesTest,
    ::testing::Values(MatchCase{"EqualLists", {1, 2, 3, 4}, {1, 2, 3, 4}, true},
                      MatchCase{"BothEmpty", {}, {}, false},
                      MatchCase{"FirstEmpty", {}, {1, 2, 3, 4}, false},
                      MatchCase{"DifferentLengths", {1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8}, false},
                      MatchCase{"DifferenceOfSix", {100, 2, 3, 4}, {106, 2, 3, 4}, true},
                      MatchCase{"DifferenceOfSeven", {100, 2, 3, 4}, {107, 2, 3, 4}, false},
                      MatchCase{"NegativeDifferenceOfSeven", {100, 2, 3, 4}, {93, 2, 3, 4}, false},
                      MatchCase{"LastComponentDiffers", {1, 2, 3, 4}, {1, 2, 3, 200}, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
