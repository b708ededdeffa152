/*
 * Runs one table of widths through four LayoutBreakpoints functions and checks that their answers
 * fit together. Each row reaches the LayoutWidths test through GetParam, so a new width needs only
 * a new row. The rows sit on and beside the edges 575, 795 and 1000, so an edge moved by one fails
 * at least one of them.
 */
#include "LayoutBreakpoints.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WidthCase {
    // Becomes the test's name through the lambda at the end of the table, so it has to be unique
    // there and made of letters, digits or underscores.
    const char *name;
    int width;
    LayoutMode mode;
    // True for narrow widths as well, so it means "not wide" rather than "mode is compact": 400
    // has mode narrow with both flags true, while 700 has mode compact with only this one true.
    bool compact;
    bool narrow;
};

class LayoutWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(LayoutWidths, ModeFollowsTheWidth)
{
    const WidthCase &c = GetParam();
    EXPECT_EQ(LayoutBreakpoints::mode(c.width), c.mode);
    EXPECT_EQ(LayoutBreakpoints::compact(c.width), c.compact);
    EXPECT_EQ(LayoutBreakpoints::narrow(c.width), c.narrow);
    // The duration and location columns need the wide layout and room beside the name column.
    EXPECT_EQ(LayoutBreakpoints::showsFileColumns(c.width), c.width >= 1000);
}

// Each breakpoint belongs to the wider layout: 795 is wide, 575 is compact.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutWidths,
    ::testing::Values(WidthCase{"zero", 0, LayoutMode::narrow, true, true},
                      WidthCase{"negative", -1, LayoutMode::narrow, true, true},
                      WidthCase{"narrowWell", 400, LayoutMode::narrow, true, true},
                      WidthCase{"justBelowNarrowEdge", 573, LayoutMode::narrow, true, true},
                      WidthCase{"lastNarrow", 574, LayoutMode::narrow, true, true},
                      WidthCase{"narrowEdgeIsCompact", 575, LayoutMode::compact, true, false},
                      WidthCase{"justAboveNarrowEdge", 576, LayoutMode::compact, true, false},
                      WidthCase{"compactMiddle", 700, LayoutMode::compact, true, false},
                      WidthCase{"justBelowCompactEdge", 793, LayoutMode::compact, true, false},
                      WidthCase{"lastCompact", 794, LayoutMode::compact, true, false},
                      WidthCase{"compactEdgeIsWide", 795, LayoutMode::wide, false, false},
                      WidthCase{"justAboveCompactEdge", 796, LayoutMode::wide, false, false},
                      WidthCase{"lastWithoutFileColumns", 999, LayoutMode::wide, false, false},
                      WidthCase{"fileColumnsEdge", 1000, LayoutMode::wide, false, false},
                      WidthCase{"wideWell", 1280, LayoutMode::wide, false, false}),
    [](const ::testing::TestParamInfo<WidthCase> &info) { return std::string(info.param.name); });

} // namespace
