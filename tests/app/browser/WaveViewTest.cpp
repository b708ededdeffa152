/*
 * Checks the geometry of the waveform view: how peaks become bars, how progress marks them as
 * played, and how a press becomes a fraction of the plot. The tests resize the view without
 * showing it, feed it peaks and read back bars(), or send it a mouse event and catch the seek
 * signal. Expected numbers follow from margins of 12 pixels left and right and 7 above and below.
 */
#include "WaveView.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(WaveView, StartsEmpty)
{
    WaveView view;
    QSignalSpy seeks(&view, &WaveView::seek);
    view.resize(424, 66);
    EXPECT_TRUE(view.peaks().empty());
    EXPECT_EQ(view.progress(), 0);
    // Nothing seeks until the view is pressed.
    EXPECT_EQ(seeks.count(), 0);
}

TEST(WaveView, BarsOf280PeaksInA400PixelPlot)
{
    WaveView view;
    view.resize(424, 66);
    view.setPeaks(std::vector<float>(280, 0.5f));
    const auto bars = view.bars();
    ASSERT_EQ(bars.size(), 280);
    // The 424-pixel view less two 12-pixel margins leaves 400 pixels, so neighbouring bars start
    // about 1.43 pixels apart.
    const double step = 400.0 / 280;
    EXPECT_NEAR(bars[1].rect.left() - bars[0].rect.left(), step, 1e-9);
    EXPECT_DOUBLE_EQ(bars[0].rect.width(), 1.0);   // 0.91 rounds up to the 1-pixel minimum
    EXPECT_DOUBLE_EQ(bars[0].rect.left(), 12.0);
    // The loudest peak spans the plot height, centred on the midline.
    EXPECT_DOUBLE_EQ(bars[0].rect.height(), 52.0);
    // Half of the view's 66-pixel height.
    EXPECT_DOUBLE_EQ(bars[0].rect.center().y(), 33.0);
}

TEST(WaveView, ProgressColoursBarsBelowIt)
{
    WaveView view;
    view.resize(424, 66);
    // Four bars begin at fractions 0, 1/4, 2/4 and 3/4, which is what the played flag is compared
    // with.
    view.setPeaks({1, 0.5f, 0.25f, 0});
    view.setProgress(0.5);
    const auto bars = view.bars();
    ASSERT_EQ(bars.size(), 4);
    EXPECT_TRUE(bars[0].played);
    EXPECT_TRUE(bars[1].played);
    EXPECT_FALSE(bars[2].played);   // progress 0.5 is not greater than 2/4
    EXPECT_FALSE(bars[3].played);
    // Height is relative to the loudest peak: 0.5 / 1 of the 52-pixel plot is 26.
    EXPECT_DOUBLE_EQ(bars[1].rect.height(), 26.0);
    EXPECT_DOUBLE_EQ(bars[3].rect.height(), 1.0);   // silence keeps a 1-pixel bar
}

TEST(WaveView, SilentFileDrawsMinimumBars)
{
    WaveView view;
    view.resize(200, 66);
    // With all peaks zero there is no loudest one to scale by, and the height must still be 1
    // rather than the result of 0 / 0.
    view.setPeaks(std::vector<float>(10, 0.0f));
    for (const auto &bar : view.bars())
        EXPECT_DOUBLE_EQ(bar.rect.height(), 1.0);
}

struct HeightCase {
    const char *name;
    int height;
    bool drawsBars;
};

class WaveHeights : public ::testing::TestWithParam<HeightCase> {};

// The margins take 14 pixels: a height of 20 leaves 6 and draws, a height of 19 leaves exactly 5
// and does not.
TEST_P(WaveHeights, PlotMustExceedFivePixels)
{
    WaveView view;
    view.resize(300, GetParam().height);
    view.setPeaks({0.2f, 0.4f});
    EXPECT_EQ(!view.bars().isEmpty(), GetParam().drawsBars);
    // Painting never fails, whatever the size.
    EXPECT_FALSE(view.grab().isNull());
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveHeights,
                         ::testing::Values(HeightCase{"twenty", 20, true}, HeightCase{"nineteen", 19, false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct SeekCase {
    const char *name;
    int width;
    double x;
    double fraction;
};

class WaveSeeks : public ::testing::TestWithParam<SeekCase> {};

TEST_P(WaveSeeks, PressBecomesAFraction)
{
    WaveView view;
    view.resize(GetParam().width, 66);
    std::optional<double> asked;
    QObject::connect(&view, &WaveView::seek, [&](double f) { asked = f; });
    // No peaks are set, so the press alone emits seek; with a waveform the view would wait for the
    // release. sendEvent delivers synchronously, so the answer is there when it returns.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(GetParam().x, 30), QPointF(GetParam().x, 30), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    ASSERT_TRUE(asked);
    EXPECT_NEAR(*asked, GetParam().fraction, 1e-9);
}

// In the 424-pixel view x = 212 gives (212 - 12) / 400 = 0.5, and presses in the margins clamp to
// 0 or 1. At widths 24 and 20 no plot is left, and the offset from x = 12 serves as the fraction:
// 12.5 gives 0.5, while 15 gives 3, clamped to 1.
INSTANTIATE_TEST_SUITE_P(Cases, WaveSeeks,
                         ::testing::Values(SeekCase{"leftMargin", 424, 5, 0.0}, SeekCase{"plotStart", 424, 12, 0.0},
                                           SeekCase{"middle", 424, 212, 0.5}, SeekCase{"quarter", 424, 112, 0.25},
                                           SeekCase{"rightMargin", 424, 420, 1.0},
                                           SeekCase{"tinyViewUsesOffset", 24, 12.5, 0.5},
                                           SeekCase{"tinyViewClamped", 20, 15, 1.0}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
