/*
 * Checks how RunMode reads an argument list, both to choose a mode and to place an isolated
 * library. The table puts the same arguments to catalogCheck, startsLibrary and scriptedCheck,
 * because one answer does not settle the others: --smoke with --check is a catalog check and still
 * names a scripted check. The last two tests cover isolatedLibrary, which needs --check-panel
 * followed by two paths.
 */
#include "RunMode.h"

#include <gtest/gtest.h>

namespace {

struct ModeCase {
    const char *name;
    QStringList arguments;
    bool catalogCheck;
    bool startsLibrary;
    std::optional<QString> check;
};

class RunModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RunModes, ChooseModeLibraryStartAndCheck)
{
    const ModeCase &c = GetParam();
    EXPECT_EQ(RunMode::catalogCheck(c.arguments), c.catalogCheck);
    EXPECT_EQ(RunMode::startsLibrary(c.arguments), c.startsLibrary);
    EXPECT_EQ(RunMode::scriptedCheck(c.arguments), c.check);
}

// Position does not decide between scripted checks: --smoke wins although it stands after
// --check-selection. --checks is neither kind of check, yet it keeps the library from starting.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunModes,
    ::testing::Values(ModeCase{"none", {}, false, true, {}},
                      ModeCase{"unknownArgument", {"--verbose", "x"}, false, true, {}},
                      ModeCase{"catalogCheck", {"--check"}, true, false, {}},
                      ModeCase{"catalogCheckWinsOverSmoke", {"--smoke", "--check"}, true, false, QString("--smoke")},
                      ModeCase{"checksIsNotTheCatalogCheck", {"--checks"}, false, false, {}},
                      ModeCase{"smoke", {"--smoke", "/tmp/r.json"}, false, false, QString("--smoke")},
                      ModeCase{"smokeBeatsSelection", {"--check-selection", "--smoke"}, false, false, QString("--smoke")},
                      ModeCase{"appearanceBeatsPanel", {"--check-panel", "a", "b", "--check-appearance"}, false, false,
                               QString("--check-appearance")},
                      ModeCase{"panel", {"--check-panel", "a"}, false, false, QString("--check-panel")}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST(RunMode, PanelCheckWithTwoPathsIsolatesTheLibrary)
{
    // The store is placed in the folder of the first path, which itself becomes the report. The
    // --smoke in front and the extra z behind change nothing.
    const auto isolated = RunMode::isolatedLibrary({"--smoke", "--check-panel", "/tmp/x/state.json", "/tmp/dl", "z"});
    ASSERT_TRUE(isolated);
    EXPECT_EQ(isolated->store, "/tmp/x/isolated-panel-state.json");
    EXPECT_EQ(isolated->downloads, "/tmp/dl");
    EXPECT_EQ(isolated->report, "/tmp/x/state.json");
}

TEST(RunMode, PanelCheckWithOnePathUsesTheOrdinaryLibrary)
{
    EXPECT_FALSE(RunMode::isolatedLibrary({"--check-panel", "/tmp/x/state.json"}));
    EXPECT_FALSE(RunMode::isolatedLibrary({"/tmp/x/state.json", "/tmp/dl"}));
}

} // namespace
